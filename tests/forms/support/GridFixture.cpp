/*
 * Drives a grid with key and mouse events and reports its state as text. The constructor ties the
 * grid to the host's window and data source before the table is opened; an Open call then loads
 * the data, shows the window and focuses the grid. Keys go to the widget that holds the focus,
 * mouse events to the grid's viewport, at points that CellAt, TitleAt and BorderAt take from the
 * grid's own geometry.
 */
#include "GridFixture.h"

#include <QApplication>
#include <QTest>
#include <sstream>
#include <stdexcept>

#include "EngineLibrary.h"
#include "EngineTable.h"
#include "Field.h"
#include "GridCellEditor.h"
#include "TypedText.h"

namespace cadastro::test {

std::vector<GridRow> NamedRows(const std::string& names) {
  std::vector<GridRow> rows;
  std::istringstream words(names);
  // Words are split at whitespace, so a name cannot contain a space and an empty string gives no
  // rows.
  for (std::string name; words >> name;) rows.push_back({name, "Rua " + name, "Cidade " + name});
  return rows;
}

std::vector<GridRow> NumberedRows(int count) {
  std::vector<GridRow> rows;
  for (int i = 1; i <= count; ++i) {
    const std::string name = "R" + std::to_string(i);
    rows.push_back({name, "Rua " + name, "Cidade " + name});
  }
  return rows;
}

std::vector<uint8_t> GridPacketWithParam(const std::vector<GridRow>& rows, const std::string& name) {
  // The XML form is the one readable enough to edit: add the parameter to its
  // empty parameter list.
  EngineTable stored(EngineLibrary::Load());
  stored.Load(ClientPacket(rows));
  const std::vector<uint8_t> xmlBytes = stored.Render(DS_FORM_XML);
  std::string xml(xmlBytes.begin(), xmlBytes.end());
  const std::string empty = "<params/>";
  const size_t at = xml.find(empty);
  // Without this check, replace() would fail on the missing position with a less telling
  // std::out_of_range.
  if (at == std::string::npos) throw std::runtime_error("no empty parameter list in the XML form");
  xml.replace(at, empty.size(),
              "<params>\n<param name=\"" + name + "\" value=\"TRUE\" boolean=\"true\"/>\n</params>");
  // The result stays in the XML form, unlike the binary packet of ClientPacket.
  return std::vector<uint8_t>(xml.begin(), xml.end());
}

GridTest::GridTest() {
  // The grid is created under Owner(), which the host's destructor releases before the window, so
  // this class keeps a plain pointer and deletes nothing itself.
  grid_ = new TDBGrid(Owner());
  grid_->SetName("DBGrid1");
  grid_->SetBounds(8, 40, 545, 120);
  grid_->SetParentWidget(&Host());
  grid_->SetDataSource(&Source());
}

GridTest::~GridTest() = default;

void GridTest::Open(const std::vector<GridRow>& rows) { OpenPacket(ClientPacket(rows)); }

void GridTest::OpenPacket(const std::vector<uint8_t>& packet) {
  OpenTableAndShow(packet);
  grid_->Widget()->setFocus();
}

void GridTest::OpenColumns(const std::vector<std::pair<std::string, int>>& columns) {
  // The host's constructor already defined the three client columns; they must go before the new
  // ones are added.
  Table().FieldDefs().Clear();
  for (const auto& [name, width] : columns)
    Table().FieldDefs().Add(TFieldDef{name, TFieldType::ftString, width, faUnNamed});
  OpenTableAndShow({});
  grid_->Widget()->setFocus();
}

QWidget* GridTest::FocusWidget() const {
  QWidget* focus = QApplication::focusWidget();
  // With no focused widget in the application, keys fall back to the grid itself.
  return focus ? focus : grid_->Widget();
}

void GridTest::Key(int key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(FocusWidget(), static_cast<Qt::Key>(key), modifiers);
}

void GridTest::Type(const QString& text) {
  // The target is passed as a lookup, not as a fixed widget, so it can change between characters
  // when the focus moves.
  TypeText([this] { return FocusWidget(); }, text);
}

void GridTest::Click(QPoint at, Qt::MouseButton button) {
  QTest::mouseClick(grid_->Viewport(), button, Qt::NoModifier, at);
}

void GridTest::DoubleClick(QPoint at) {
  // What the window system delivers: press, release, double click, release.
  QTest::mouseClick(grid_->Viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(grid_->Viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(grid_->Viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

void GridTest::Press(QPoint at, Qt::MouseButton button) {
  QTest::mousePress(grid_->Viewport(), button, Qt::NoModifier, at);
}

void GridTest::Move(QPoint at, Qt::MouseButton held) {
  // A move has no button of its own; the held one goes into the buttons state, which is how a
  // handler tells a drag from a plain move.
  QMouseEvent move(QEvent::MouseMove, at, grid_->Viewport()->mapToGlobal(at), Qt::NoButton, held,
                   Qt::NoModifier);
  QApplication::sendEvent(grid_->Viewport(), &move);
}

void GridTest::Release(QPoint at, Qt::MouseButton button) {
  QTest::mouseRelease(grid_->Viewport(), button, Qt::NoModifier, at);
}

QPoint GridTest::CellAt(int column, int line) const { return grid_->CellRect(column, line).center(); }

QPoint GridTest::TitleAt(int column) const { return grid_->TitleRect(column).center(); }

QPoint GridTest::BorderAt(int column) const {
  const QRect title = grid_->TitleRect(column);
  // QRect::right() is the last pixel inside, left + width - 1: a title at x 10 and 100 wide has
  // right() 109, so the point lies at x 110.
  return QPoint(title.right() + 1, title.center().y());
}

std::string GridTest::StateName() const {
  switch (Table().State()) {
    case TDataSetState::dsInactive: return "inactive";
    case TDataSetState::dsBrowse: return "browse";
    case TDataSetState::dsEdit: return "edit";
    case TDataSetState::dsInsert: return "insert";
  }
  return "?";
}

std::string GridTest::Shot() const {
  // The cell editor is read only while the grid reports it open; otherwise this word stands in the
  // line.
  std::string editor = "closed";
  if (grid_->EditorOpen())
    editor = "'" + grid_->CellEditor()->text().toStdString() + "'" + (grid_->EditorModified() ? "*" : "");
  return StateName() + " | " + Rows() + " | col " + std::to_string(grid_->SelectedIndex()) + " line " +
         std::to_string(grid_->CurrentLine()) + " | " + editor;
}

QImage GridTest::Render() const { return grid_->Widget()->grab().toImage(); }

}  // namespace cadastro::test
