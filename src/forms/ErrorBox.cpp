#include "ErrorBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace cadastro {

std::string ErrorBoxText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > 0x2E) return message + ".";
  return message;
}

void ShowErrorBox(const std::string& title, const std::string& message) {
  // Remember where the user was: opening the box takes activation and focus
  // away from the window.
  QPointer<QWidget> active = QApplication::activeWindow();
  QPointer<QWidget> focus = QApplication::focusWidget();

  QMessageBox box(QMessageBox::Critical, QString::fromStdString(title),
                  QString::fromStdString(ErrorBoxText(message)), QMessageBox::Ok, nullptr);
  box.setTextFormat(Qt::PlainText);
  // The message may name a file to keep or a folder to mend: it can be
  // selected with the mouse and copied.
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  // Application modality blocks the input of every other window while leaving
  // their enabled state and their focus widget alone: disabling the windows
  // instead would clear the focus of the control that had it, which a grid
  // takes as the user leaving it.
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();

  if (active) {
    active->activateWindow();
    if (focus && focus->window() == active) focus->setFocus(Qt::ActiveWindowFocusReason);
  }
}

}  // namespace cadastro
