/*
 * Polls for modal dialogs with a repeating timer, notes what each one shows and answers it with a
 * key press. The timer fires inside the dialog's own event loop, while the command that opened it
 * is still waiting.
 */
#include "GridModal.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

namespace cadastro::test {

namespace {

struct Armed {
  GridDialog seen;
  QTimer timer;
};

void AnswerIfUp(Armed& armed, GridAnswer answer) {
  QWidget* dialog = QApplication::activeModalWidget();
  // A dialog is answered once; the mark tells it from the next one, which
  // may be built at the same address.
  if (!dialog || !dialog->isVisible() || dialog->property("gridAnswered").toBool()) return;
  dialog->setProperty("gridAnswered", true);
  ++armed.seen.shown;
  armed.seen.title = dialog->windowTitle();
  QStringList texts;
  for (QLabel* label : dialog->findChildren<QLabel*>())
    if (!label->text().isEmpty()) texts << label->text();
  armed.seen.text = texts.join('\n');
  QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
  const int key = answer == GridAnswer::Accept ? Qt::Key_Return : Qt::Key_Escape;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
}

}  // namespace

std::shared_ptr<GridDialog> AnswerModals(GridAnswer answer) {
  auto armed = std::make_shared<Armed>();
  armed->timer.setInterval(10);
  // The callback holds a plain pointer: a shared_ptr stored in the timer's own connection would
  // keep Armed alive for ever.
  Armed* raw = armed.get();
  QObject::connect(&armed->timer, &QTimer::timeout, [raw, answer] { AnswerIfUp(*raw, answer); });
  armed->timer.start();
  // The returned pointer aims at `seen` but shares ownership of the whole Armed, so dropping the
  // last copy also destroys the timer and ends the answering.
  return std::shared_ptr<GridDialog>(armed, &armed->seen);
}

}  // namespace cadastro::test
