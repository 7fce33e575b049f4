// A grid bound through a data source to a client table of the three client
// columns, inside a plain shown window that also holds a line edit standing
// for the search box (the only other control that takes the focus). The
// table opens from a packet made through the data layer, as the program's
// table opens from its data. Keys and clicks are real events, sent where the
// window system would send them.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPoint>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ClientDataSet.h"
#include "ClientRows.h"
#include "ClientTableHost.h"
#include "Component.h"
#include "DBGrid.h"
#include "DataSource.h"

namespace cadastro::test {

using GridRow = ClientRow;

// Rows named by the words of `names` ("Ana Bia"), each with address
// "Rua <name>" and city "Cidade <name>".
std::vector<GridRow> NamedRows(const std::string& names);
// `count` rows "R1".."R<count>".
std::vector<GridRow> NumberedRows(int count);
// A packet of the client columns holding `rows` (see ClientPacket) carrying the table parameter `name` (e.g. "DISABLE_EDITS").
std::vector<uint8_t> GridPacketWithParam(const std::vector<GridRow>& rows, const std::string& name);

class GridTest : public ::testing::Test, public ClientTableHost {
 public:
  GridTest();
  ~GridTest() override;

  void Open(const std::vector<GridRow>& rows);
  void OpenNames(const std::string& names) { Open(NamedRows(names)); }
  void OpenPacket(const std::vector<uint8_t>& packet);
  // Opens an empty table of text columns of the given names and widths.
  void OpenColumns(const std::vector<std::pair<std::string, int>>& columns);

  // A key pressed and released on the widget that has the focus.
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // Each character typed on the widget that has the focus at that moment.
  void Type(const QString& text);

  // Mouse actions on the viewport, in its coordinates.
  void Click(QPoint at, Qt::MouseButton button = Qt::LeftButton);
  void DoubleClick(QPoint at);
  void Press(QPoint at, Qt::MouseButton button = Qt::LeftButton);
  void Move(QPoint at, Qt::MouseButton held = Qt::LeftButton);
  void Release(QPoint at, Qt::MouseButton button = Qt::LeftButton);
  QPoint CellAt(int column, int line) const;
  QPoint TitleAt(int column) const;  // -1: the corner cell
  // The border right of a column's title.
  QPoint BorderAt(int column) const;

  // The whole state in one line:
  //   "<state> | <rows> | col <n> line <l> | <editor>"
  // rows: each row's Nome, the current one in brackets ("Ana [Bia]"; a new
  // row without a name shows as "[]"); editor: "closed", or the box's text in
  // quotes with "*" when its changed mark is set.
  std::string Shot() const;
  std::string StateName() const;

  // The grid as it is painted now.
  QImage Render() const;

  TDBGrid& Grid() const { return *grid_; }
  QLineEdit& SearchBox() const { return LineEdit(); }
  QWidget* FocusWidget() const;

 private:
  TDBGrid* grid_ = nullptr;
};

}  // namespace cadastro::test
