#include "PaintProbe.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

#include "Measure.h"

namespace bench {

PaintProbe::PaintProbe(QWidget* gridViewport, QWidget* topLevel)
    : viewport_(gridViewport), topLevel_(topLevel), window_(topLevel->windowHandle()) {
  viewport_->installEventFilter(this);
  topLevel_->installEventFilter(this);
  if (window_) window_->installEventFilter(this);
}

PaintProbe::~PaintProbe() {
  viewport_->removeEventFilter(this);
  topLevel_->removeEventFilter(this);
  if (window_) window_->removeEventFilter(this);
}

bool PaintProbe::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewport_) {
    if (event->type() == QEvent::Paint) ++gridPaints_;
    return false;
  }
  const QEvent::Type type = event->type();
  if (type != QEvent::Expose && type != QEvent::UpdateRequest) return false;
  // Deliver the event here, so that the time can be taken once its painting
  // and flushing are done; the event is then marked handled. QObject::event
  // is public, and dispatches to the object's own handler.
  const int paintsBefore = gridPaints_;
  ++depth_;
  static_cast<QObject*>(watched)->event(event);
  --depth_;
  if (depth_ == 0 && !firstFrameSeen_ && gridPaints_ > paintsBefore) {
    firstFrameSeen_ = true;
    const int64_t at = NowNs();
    if (onFirstFrame_) onFirstFrame_(at);
  }
  return true;
}

}  // namespace bench
