// Answering the modal dialogs of the window from a timer: the test arms an
// answer, then runs the command that opens the dialog; the answer is given as
// soon as the dialog is up and the texts it showed are kept for the test.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace cadastro::test {

enum class ModalAnswer { ClickOk, ClickCancel, PressEnter, PressEscape, Close };

struct SeenDialog {
  bool shown = false;
  QString title;
  QStringList labels;   // every label's text, in child order
  QStringList buttons;  // push buttons, left to right
  QString defaultButton;
  bool hasIcon = false;  // a label showing a picture
  bool centredOnScreen = false;
};

// Arms one answer for the next modal dialog. Keep the returned record alive
// until the command that opens the dialog has returned.
std::shared_ptr<SeenDialog> AnswerNextModal(ModalAnswer answer);

// While alive, fails the running test and closes any modal dialog that stays
// up unanswered for a second, so that a fault opening an unexpected dialog
// (an error box, a second confirmation) ends the test instead of hanging it.
class ModalWatchdog {
 public:
  ModalWatchdog();

 private:
  void Check();

  QTimer timer_;
  QPointer<QWidget> seen_;
};

}  // namespace cadastro::test
