/*
 * Answers modal dialogs from timers while the call that opened them is still blocked, and catches
 * those left unanswered. AnswerNextModal starts a chain of single-shot polls that ends with the
 * first visible dialog, which is recorded and then answered. ModalWatchdog runs separately on a
 * repeating timer and reports a dialog it meets on two checks in a row. Both depend on a running
 * event loop.
 */
#include "NavigatorModal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace cadastro::test {

namespace {

void Record(QWidget* dialog, SeenDialog& seen) {
  seen.shown = true;
  seen.title = dialog->windowTitle();
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    if (!label->text().isEmpty()) seen.labels << label->text();
    if (!label->pixmap().isNull()) seen.hasIcon = true;
  }
  QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
  // findChildren follows the object tree, not the layout, so the buttons are sorted by screen
  // position.
  std::sort(buttons.begin(), buttons.end(),
            [](QPushButton* a, QPushButton* b) { return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x(); });
  for (QPushButton* button : buttons) {
    seen.buttons << button->text();
    if (button->isDefault()) seen.defaultButton = button->text();
  }
  if (QScreen* screen = dialog->screen()) {
    const QPoint offset = dialog->frameGeometry().center() - screen->availableGeometry().center();
    // The distance is the horizontal and vertical parts added: an offset of (1, 1) passes, (2, 1)
    // does not.
    seen.centredOnScreen = offset.manhattanLength() <= 2;
  }
}

QPushButton* ButtonByText(QWidget* dialog, const QString& text) {
  // The & of a shortcut is stripped from a copy of the text, so "&OK" is found as "OK".
  for (QPushButton* button : dialog->findChildren<QPushButton*>())
    if (button->text().remove('&') == text) return button;
  return nullptr;
}

void Key(QWidget* dialog, int key) {
  QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
}

void Answer(QWidget* dialog, ModalAnswer answer) {
  switch (answer) {
    case ModalAnswer::ClickOk:
      if (QPushButton* b = ButtonByText(dialog, "OK")) b->click();
      break;
    case ModalAnswer::ClickCancel:
      if (QPushButton* b = ButtonByText(dialog, "Cancel")) b->click();
      break;
    case ModalAnswer::PressEnter: Key(dialog, Qt::Key_Return); break;
    case ModalAnswer::PressEscape: Key(dialog, Qt::Key_Escape); break;
    case ModalAnswer::Close: dialog->close(); break;
  }
}

// Polls until a modal dialog is up (exec() has started), then answers it.
// Stops when the test has let go of its record, so an answer armed for a
// dialog that never came cannot answer a later test's dialog.
void Poll(std::weak_ptr<SeenDialog> record, ModalAnswer answer, int triesLeft) {
  std::shared_ptr<SeenDialog> seen = record.lock();
  if (!seen) return;
  QWidget* dialog = QApplication::activeModalWidget();
  if (dialog && dialog->isVisible()) {
    // Recorded first, since the answer may close the dialog.
    Record(dialog, *seen);
    Answer(dialog, answer);
    return;
  }
  if (triesLeft > 0)
    QTimer::singleShot(10, [record, answer, triesLeft] { Poll(record, answer, triesLeft - 1); });
}

}  // namespace

std::shared_ptr<SeenDialog> AnswerNextModal(ModalAnswer answer) {
  auto seen = std::make_shared<SeenDialog>();
  std::weak_ptr<SeenDialog> record = seen;
  // The first look comes as soon as events are processed; up to 500 more follow 10 ms apart, so
  // the wait ends after about 5 seconds.
  QTimer::singleShot(0, [record, answer] { Poll(record, answer, 500); });
  return seen;
}

ModalWatchdog::ModalWatchdog() {
  timer_.setInterval(1000);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Check(); });
  timer_.start();
}

void ModalWatchdog::Check() {
  QWidget* dialog = QApplication::activeModalWidget();
  // A dialog opened 0.3 s after a tick is noted 0.7 s later and failed at the next tick, 1.7 s
  // after it opened. seen_ is a QPointer and turns null when its widget is destroyed, so a new
  // dialog at the same address is not mistaken for the old one.
  if (dialog && dialog == seen_) {
    SeenDialog what;
    Record(dialog, what);
    ADD_FAILURE() << "an unanswered dialog \"" << what.title.toStdString()
                  << "\" stayed open: " << what.labels.join(" / ").toStdString();
    if (auto* d = qobject_cast<QDialog*>(dialog))
      d->reject();
    else
      dialog->close();
    dialog = nullptr;
  }
  seen_ = dialog;
}

}  // namespace cadastro::test
