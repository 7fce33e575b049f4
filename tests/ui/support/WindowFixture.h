// The real register window, created as the program creates it (TForm1 read
// from its compiled-in definition, owned by the application object), in a
// fresh working folder of its own so that the table opens from the initial
// data and writes its file where nothing else looks. Keys and clicks are real
// events sent to the widget that has the focus or to the control named.
#pragma once

#include <gtest/gtest.h>

#include <QPoint>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "Application.h"
#include "ClientDataSet.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "Edit.h"
#include "Form1.h"

namespace cadastro::test {

class WindowTest : public ::testing::Test {
 public:
  WindowTest();
  ~WindowTest() override;

  // Creates and shows the window; the test fails when that throws.
  void Create();
  // The shutdown's destruction of the window (the table writes its file).
  void Destroy();

  TForm1& W() const { return *Form1; }
  TClientDataSet& Table() const { return *Form1->ClientDataSet1; }
  TDBGrid& Grid() const { return *Form1->DBGrid1; }
  TEdit& Search() const { return *Form1->Edit1; }
  TApplication& App() const { return *application_; }
  // Path of a file in the working folder.
  std::string InFolder(const std::string& name) const;

  // Keys to whatever has the focus.
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void Type(const QString& text);
  // Clicks.
  void ClickSearchBox();
  void ClickGridCell(int column, int line);
  void ClickTitle(int column);
  void ClickButton(TNavigateBtn button);
  // Appends and posts rows whose Nome are the words of `names` ("Ana|Bia").
  void AddNames(const std::string& names);

  // The Nome of every row the grid shows, in view order, the current one in
  // brackets: "Ana [Bia] Caio".
  std::string Rows() const;
  // The same names sorted, without the brackets.
  std::string SortedNames() const;
  // The enabled navigator buttons, left to right: "Next Last Insert ...".
  std::string EnabledButtons() const;
  bool GridHasFocus() const;

 private:
  QWidget* FocusWidget() const;
  QTemporaryDir folder_;
  std::string previousFolder_;
  std::unique_ptr<TApplication> application_;
};

// Answers every message box that opens while it lives with OK, keeping the
// texts it showed.
class ErrorBoxes {
 public:
  ErrorBoxes();
  ~ErrorBoxes();
  const std::vector<std::string>& Texts() const { return texts_; }

 private:
  struct Poller;
  std::unique_ptr<Poller> poller_;
  std::vector<std::string> texts_;
};

}  // namespace cadastro::test
