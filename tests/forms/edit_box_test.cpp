// The edit box: OnChange once per change the user makes and never for the
// program's own, AutoSelect on keyboard entry only, the AutoSize height, and a
// handler's error shown in the error box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QClipboard>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "Application.h"
#include "Edit.h"
#include "ErrorBox.h"
#include "Exceptions.h"
#include "Form.h"

namespace cadastro {
namespace {

class EditTest : public ::testing::Test {
 protected:
  EditTest() {
    other = new TEdit(&form);
    other->SetBounds(8, 8, 100, 21);
    other->SetTabOrder(0);
    edit = new TEdit(&form);
    edit->SetName("Edit1");
    edit->SetBounds(344, 8, 209, 21);
    edit->SetTabOrder(1);
    edit->SetOnChange([this](TComponent* sender) {
      ++changes;
      senders += sender == edit ? "" : "?";
      texts += edit->Text() + "|";
    });
    form.Loaded();
    form.Show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.Widget()));
  }
  QLineEdit* Box() const { return edit->LineEdit(); }

  std::unique_ptr<TApplication> application = std::make_unique<TApplication>("/usr/bin/cadastro");
  std::unique_ptr<TForm> owned = std::make_unique<TForm>(nullptr);
  TForm& form = *owned;
  TEdit* other;
  TEdit* edit;
  int changes = 0;
  std::string senders, texts;
};

TEST_F(EditTest, StartsEmptyAndItsHeightFollowsItsFont) {
  EXPECT_EQ(edit->Text(), "");
  EXPECT_EQ(Box()->height(), QFontMetrics(form.Font()).height() + 8);
  EXPECT_EQ(Box()->geometry().topLeft(), QPoint(344, 8));
}

TEST_F(EditTest, OnChangeFiresOncePerChangeOfTheUser) {
  Box()->setFocus();
  struct Step {
    const char* what;
    std::function<void()> act;
    int changes;  // fired by the step
  };
  const Step steps[] = {
      {"program sets the text", [&] { edit->SetText("abc"); }, 0},
      {"typing two characters", [&] { QTest::keyClicks(Box(), "de"); }, 2},
      {"deleting one", [&] { QTest::keyClick(Box(), Qt::Key_Backspace); }, 1},
      {"cutting all", [&] { Box()->selectAll(); QTest::keyClick(Box(), Qt::Key_X, Qt::ControlModifier); }, 1},
      {"pasting", [&] { QTest::keyClick(Box(), Qt::Key_V, Qt::ControlModifier); }, 1},
      {"undoing", [&] { QTest::keyClick(Box(), Qt::Key_Z, Qt::ControlModifier); }, 1},
      {"backspace in an empty box", [&] { Box()->clear(); QTest::keyClick(Box(), Qt::Key_Backspace); }, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const int before = changes;
    step.act();
    EXPECT_EQ(changes - before, step.changes);
  }
  EXPECT_EQ(texts, "abcd|abcde|abcd||abcd||");
  EXPECT_EQ(senders, "");
}

TEST_F(EditTest, EnteringByKeyboardSelectsTheWholeTextAClickDoesNot) {
  edit->SetText("Maria");
  other->Widget()->setFocus();
  QTest::keyClick(other->Widget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), Box());
  EXPECT_EQ(Box()->selectedText(), "Maria");
  QTest::keyClick(Box(), Qt::Key_J);
  EXPECT_EQ(edit->Text(), "j");

  edit->SetText("Maria");
  other->Widget()->setFocus();
  QTest::mouseClick(Box(), Qt::LeftButton, {}, QPoint(5, 10));
  ASSERT_EQ(QApplication::focusWidget(), Box());
  EXPECT_EQ(Box()->selectedText(), "");

  edit->SetAutoSelect(false);
  other->Widget()->setFocus();
  QTest::keyClick(other->Widget(), Qt::Key_Tab);
  EXPECT_EQ(Box()->selectedText(), "");
}

TEST_F(EditTest, AnErrorOfTheHandlerIsShownAndTheBoxCarriesOn) {
  edit->SetOnChange([](TComponent*) { throw EDatabaseError("ClientDataSet1: Field 'Nome' not found"); });
  QString shown;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      box->button(QMessageBox::Ok)->click();
    }
  });
  timer.start(10);
  Box()->setFocus();
  QTest::keyClick(Box(), Qt::Key_A);
  EXPECT_EQ(shown, "ClientDataSet1: Field 'Nome' not found.");
  EXPECT_EQ(edit->Text(), "a");
  QTest::keyClick(Box(), Qt::Key_B);
  EXPECT_EQ(edit->Text(), "ab");
}

TEST_F(EditTest, ReturningFromAnErrorBoxKeepsTheSelectionAsItWas) {
  struct Case {
    int start, length;  // the selection, or the caret at `start` when length is 0
    const char* selected;
  } cases[] = {{3, 0, ""}, {1, 2, "ar"}, {5, -5, "Maria"}};
  QTimer timer;
  // The box is answered once it has taken the activation, as a user can
  // answer it only once it is there: a box closed before the window system
  // has moved the focus to it would leave its focus-out and the window's
  // return to arrive after it, as an ordinary change of window.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
      if (box->isActiveWindow() && QApplication::focusWidget() != Box()) box->button(QMessageBox::Ok)->click();
  });
  timer.start(10);
  edit->SetText("Maria");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    QTest::mouseClick(Box(), Qt::LeftButton, {}, QPoint(5, 10));
    ASSERT_EQ(QApplication::focusWidget(), Box());
    if (c.length == 0)
      Box()->setCursorPosition(c.start);
    else
      Box()->setSelection(c.start, c.length);
    const int caret = Box()->cursorPosition();
    ShowErrorBox("Cadastro", "boom");
    QTRY_COMPARE(QApplication::focusWidget(), Box());
    QApplication::processEvents();
    EXPECT_EQ(Box()->selectedText().toStdString(), c.selected);
    EXPECT_EQ(Box()->cursorPosition(), caret);
  }
}

}  // namespace
}  // namespace cadastro
