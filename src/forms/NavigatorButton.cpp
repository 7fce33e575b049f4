#include "NavigatorButton.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <qdrawutil.h>

#include "NavigatorGlyphs.h"

namespace cadastro {

TNavigatorButton::TNavigatorButton(TNavigateBtn kind, QWidget* parent)
    : QAbstractButton(parent), kind_(kind) {
  // The navigator is used with the mouse only: pressing a button must leave
  // the keyboard focus in the grid, its cell editor or the search box.
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover, false);

  // A precise timer never fires early, so the first repetition never comes
  // before the delay and no two come closer than the interval.
  repeatTimer_.setSingleShot(true);
  repeatTimer_.setTimerType(Qt::PreciseTimer);
  connect(&repeatTimer_, &QTimer::timeout, this, [this] { RepeatTick(); });

  connect(this, &QAbstractButton::pressed, this, [this] { StartRepeat(); });
  // Released covers a release anywhere, the pointer leaving the held button
  // and a button disabled while held (Next reaching the end of the table):
  // the repetition stops in each case. Coming back onto the held button
  // presses it again, and the repetition starts over after the delay.
  connect(this, &QAbstractButton::released, this, [this] { repeatTimer_.stop(); });
  // Clicked is the release over the button after a press on it.
  connect(this, &QAbstractButton::clicked, this, [this] { RunCommand(); });
}

void TNavigatorButton::SetRepeatTiming(int delayMs, int intervalMs) {
  delayMs_ = delayMs;
  intervalMs_ = intervalMs;
}

void TNavigatorButton::StartRepeat() {
  if (repeat_) repeatTimer_.start(delayMs_);
}

void TNavigatorButton::RepeatTick() {
  if (!isEnabled() || !isDown()) return;
  // The next tick is scheduled before the command runs so the rhythm does not
  // drift with the command's own time; a command that disables the button
  // releases it, which stops the timer again.
  repeatTimer_.start(intervalMs_);
  RunCommand();
}

void TNavigatorButton::RunCommand() {
  if (command_) command_();
}

QSize TNavigatorButton::sizeHint() const { return QSize(24, 25); }

QSize TNavigatorButton::minimumSizeHint() const {
  return QSize(TDBNavigator::kMinButtonWidth, TDBNavigator::kMinButtonHeight);
}

bool TNavigatorButton::event(QEvent* event) {
  // The hint texts exist but are never displayed. Taking the help event here
  // also keeps it from reaching a parent that might show one.
  if (event->type() == QEvent::ToolTip || event->type() == QEvent::WhatsThis) {
    event->accept();
    return true;
  }
  return QAbstractButton::event(event);
}

void TNavigatorButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const bool sunken = isDown();
  const QBrush face = palette().brush(QPalette::Button);
  // A raised button with the classic two-pixel bevel; pressed, it is drawn
  // sunken and the glyph moves one pixel down and right.
  qDrawWinButton(&painter, rect(), palette(), sunken, &face);

  const int side = static_cast<int>(std::min(width(), height()) * 0.64);
  QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
  if (sunken) box.translate(1, 1);
  PaintNavigatorGlyph(painter, kind_, box, isEnabled(), palette());
}

}  // namespace cadastro
