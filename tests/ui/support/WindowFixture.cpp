/*
 * Runs the register window for the UI tests: the constructor enters a temporary folder and makes
 * the application object, Create opens the window, and the helpers send it input or turn its state
 * into short strings to compare. They reach the window through the global Form1, so they may be
 * called only between Create and Destroy. The working folder belongs to the whole process, so two
 * fixtures can't live at once. ErrorBoxes works apart from this and closes message boxes from a
 * timer.
 */
#include "WindowFixture.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <sstream>

#include "Column.h"
#include "Field.h"
#include "TypedText.h"

namespace cadastro::test {

// The old folder is noted before the change, with "/" as the fallback, and the application is made
// only once the new folder is current.
WindowTest::WindowTest() {
  char cwd[PATH_MAX];
  previousFolder_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
  EXPECT_TRUE(folder_.isValid());
  EXPECT_EQ(chdir(folder_.path().toLocal8Bit().constData()), 0);
  application_ = std::make_unique<TApplication>("/usr/bin/cadastro");
}

// The order matters: the table writes its file while the temporary folder is still current, and
// the process leaves that folder before folder_ removes it. Exceptions are caught because one
// escaping a destructor would end the whole test program.
WindowTest::~WindowTest() {
  try {
    Destroy();
  } catch (const std::exception& error) {
    ADD_FAILURE() << "destroying the window: " << error.what();
  }
  application_.reset();
  if (chdir(previousFolder_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << previousFolder_;
}

void WindowTest::Create() {
  try {
    application_->CreateForm(Form1);
  } catch (const std::exception& error) {
    FAIL() << "creating the window: " << error.what();
  }
  Form1->Show();
  // Without an active window no widget has the focus and typed keys would miss their target.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form1->Widget()));
}

// Also runs from the destructor after a test has already called it. Form1 is global and outlives
// the fixture, so it is cleared here.
void WindowTest::Destroy() {
  if (application_) application_->DestroyForms();
  Form1 = nullptr;
}

std::string WindowTest::InFolder(const std::string& name) const {
  return folder_.path().toStdString() + "/" + name;
}

QWidget* WindowTest::FocusWidget() const {
  QWidget* focus = QApplication::focusWidget();
  return focus ? focus : Form1->Widget();
}

void WindowTest::Key(int key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(FocusWidget(), static_cast<Qt::Key>(key), modifiers);
}

void WindowTest::Type(const QString& text) {
  // Passes a lookup instead of a widget, because typing can move the focus, as when the first key
  // in the grid opens the cell edit box.
  TypeText([this] { return FocusWidget(); }, text);
}

void WindowTest::ClickSearchBox() {
  QTest::mouseClick(Search().Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 10));
}

void WindowTest::ClickGridCell(int column, int line) {
  QTest::mouseClick(Grid().Viewport(), Qt::LeftButton, Qt::NoModifier,
                    Grid().CellRect(column, line).center());
}

void WindowTest::ClickTitle(int column) {
  QTest::mouseClick(Grid().Viewport(), Qt::LeftButton, Qt::NoModifier,
                    Grid().TitleRect(column).center());
}

void WindowTest::ClickButton(TNavigateBtn button) {
  QWidget* b = W().DBNavigator1->Button(button);
  QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
}

void WindowTest::AddNames(const std::string& names) {
  std::stringstream in(names);
  std::string name;
  while (std::getline(in, name, '|')) {
    Table().Append();
    Table().FieldByName("Nome")->SetAsString(name);
    Table().Post();
  }
  // Appending leaves the last new row current; tests expect to start at the top.
  Table().First();
}

std::string WindowTest::Rows() const {
  std::string out;
  const int current = Table().DisplayIndex();
  for (int i = 0; i < Table().DisplayCount(); ++i) {
    const std::string name = Table().DisplayText(i, 0);
    out += (out.empty() ? "" : " ") + (i == current ? "[" + name + "]" : name);
  }
  return out;
}

std::string WindowTest::SortedNames() const {
  std::vector<std::string> names;
  for (int i = 0; i < Table().DisplayCount(); ++i) names.push_back(Table().DisplayText(i, 0));
  // Plain byte order, capitals before small letters: "abigail" comes after "Ana Paula Souza",
  // unlike in the grid's own sort.
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : "|") + n;
  return out;
}

std::string WindowTest::EnabledButtons() const {
  // Indexed by the TNavigateBtn value, so the names must keep that order.
  static const char* const kNames[] = {"First", "Prior", "Next",  "Last", "Insert",
                                       "Delete", "Edit", "Post", "Cancel", "Refresh"};
  std::string out;
  for (int b = 0; b < kNavigateBtnCount; ++b)
    if (W().DBNavigator1->ButtonEnabled(static_cast<TNavigateBtn>(b)))
      out += (out.empty() ? "" : " ") + std::string(kNames[b]);
  return out;
}

bool WindowTest::GridHasFocus() const {
  QWidget* focus = QApplication::focusWidget();
  QWidget* grid = Grid().Widget();
  // The cell edit box lies inside the grid and counts as the grid; isAncestorOf is false for the
  // widget itself, hence the separate comparison.
  return focus && (focus == grid || grid->isAncestorOf(focus));
}

struct ErrorBoxes::Poller {
  QTimer timer;
};

// A modal box keeps the test code waiting in the box's own event loop, where this timer still
// fires and can press OK.
ErrorBoxes::ErrorBoxes() : poller_(std::make_unique<Poller>()) {
  QObject::connect(&poller_->timer, &QTimer::timeout, [this] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    texts_.push_back(box->text().toStdString());
    box->button(QMessageBox::Ok)->click();
  });
  poller_->timer.start(10);
}

// Defined here because Poller is complete only in this file; destroying its timer ends the
// polling.
ErrorBoxes::~ErrorBoxes() = default;

}  // namespace cadastro::test
