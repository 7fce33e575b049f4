// The error box: its text rule, what the box looks like, that it blocks the
// program's other windows while open and gives focus back after, and that the
// silent kind of error shows nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "Application.h"
#include "ErrorBox.h"
#include "Exceptions.h"
#include "ExceptionGuard.h"

namespace cadastro {
namespace {

TEST(ErrorBoxText, AFullStopIsAppendedWhenTheLastCharacterCodeIsAboveTheFullStops) {
  struct Case {
    const char* message;
    const char* shown;
  };
  const Case cases[] = {
      {"", ""},
      {"Done.", "Done."},
      {"Oops!", "Oops!"},
      {"Trailing blank ", "Trailing blank "},
      {"(in brackets)", "(in brackets)"},
      {"a comma,", "a comma,"},
      {"a dash-", "a dash-"},           // 0x2D
      {"No file", "No file."},
      {"Value 3", "Value 3."},
      {"Delete record?", "Delete record?."},
      {"a slash/", "a slash/."},        // 0x2F, just above
      {"a colon:", "a colon:."},
      {"Cidade São Paulo", "Cidade São Paulo."},
      {"ends in é", "ends in é."},       // the last byte of a non-ASCII letter
      {"two lines\n", "two lines\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.message;
}

// What an open message box showed, and the state of the program while it was
// open.
struct Seen {
  int boxes = 0;
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
  bool hasParent = true;
  bool otherWindowBlocked = false;
};

// Closes every message box that opens while it lives, after `inspect` has
// looked at the program with the box open.
class BoxCloser {
 public:
  explicit BoxCloser(std::function<void(Seen&)> inspect = {}) : inspect_(std::move(inspect)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(10);
  }
  const Seen& seen() const { return seen_; }

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    ++seen_.boxes;
    seen_.title = box->windowTitle();
    seen_.text = box->text();
    seen_.icon = box->icon();
    seen_.buttons.clear();
    for (QAbstractButton* b : box->buttons()) seen_.buttons << b->text().remove('&');
    seen_.hasParent = box->parentWidget() != nullptr;
    if (inspect_) inspect_(seen_);
    box->button(QMessageBox::Ok)->click();
  }

  std::function<void(Seen&)> inspect_;
  QTimer timer_;
  Seen seen_;
};

// A shown window with two line edits, the second one focused.
class OtherWindow : public QWidget {
 public:
  OtherWindow() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(first = new QLineEdit);
    layout->addWidget(second = new QLineEdit);
    show();
    activateWindow();
    second->setFocus();
  }
  bool event(QEvent* e) override {
    if (e->type() == QEvent::WindowBlocked) blocked = true;
    if (e->type() == QEvent::WindowUnblocked) blocked = false;
    return QWidget::event(e);
  }
  QLineEdit* first;
  QLineEdit* second;
  bool blocked = false;
};

TEST(ErrorBox, IsAStopBoxWithOneOkButtonCaptionedWithTheTitle) {
  BoxCloser closer;
  ShowErrorBox("Cadastro", "ClientDataSet1: Must apply updates before refreshing data");
  const Seen& s = closer.seen();
  EXPECT_EQ(s.boxes, 1);
  EXPECT_EQ(s.title, "Cadastro");
  EXPECT_EQ(s.text, "ClientDataSet1: Must apply updates before refreshing data.");
  EXPECT_EQ(s.icon, QMessageBox::Critical);
  EXPECT_EQ(s.buttons, QStringList{"OK"});
  EXPECT_FALSE(s.hasParent);
}

TEST(ErrorBox, BlocksTheOtherWindowsWhileOpenAndGivesTheFocusBack) {
  OtherWindow window;
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_EQ(QApplication::focusWidget(), window.second);

  BoxCloser closer([&window](Seen& s) { s.otherWindowBlocked = window.blocked; });
  ShowErrorBox("Cadastro", "boom");
  EXPECT_TRUE(closer.seen().otherWindowBlocked);
  EXPECT_FALSE(window.blocked);
  EXPECT_TRUE(window.isEnabled());
  QTRY_COMPARE(QApplication::activeWindow(), &window);
  EXPECT_EQ(QApplication::focusWidget(), window.second);
}

TEST(ErrorBox, ShownForAnErrorOfAHandlerButNotForTheSilentKind) {
  TApplication application("/usr/bin/cadastro");
  BoxCloser closer;
  Guarded([] { throw EAbort("Operation aborted"); });
  EXPECT_EQ(closer.seen().boxes, 0);
  Guarded([] { throw EDatabaseError("ClientDataSet1: Field 'X' not found"); });
  EXPECT_EQ(closer.seen().boxes, 1);
  EXPECT_EQ(closer.seen().title, "Cadastro");
  EXPECT_EQ(closer.seen().text, "ClientDataSet1: Field 'X' not found.");
}

}  // namespace
}  // namespace cadastro
