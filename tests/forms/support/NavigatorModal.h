// Answering the modal dialogs of the window from a timer: the test arms an
// answer, then runs the command that opens the dialog; the answer is given as
// soon as the dialog is up and the texts it showed are kept for the test.
#pragma once

#include <QString>
#include <QStringList>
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

}  // namespace cadastro::test
