// PaintProbe: notices when the register window has put a frame on the screen
// that includes a paint of the grid. It counts the paint events of the grid's
// viewport and, around every expose and update request of the top-level
// window (whose handling paints the dirty widgets and flushes the backing
// store), takes the time once that handling is over.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>

class QWidget;
class QWindow;

namespace bench {

class PaintProbe : public QObject {
 public:
  // Watches `gridViewport` and the window that holds it. Both must outlive
  // the probe or the probe must be removed first.
  PaintProbe(QWidget* gridViewport, QWidget* topLevel);
  ~PaintProbe() override;

  int GridPaints() const { return gridPaints_; }
  // Runs once, after the first frame with a grid paint; gets the time (ns).
  void OnFirstFrame(std::function<void(int64_t)> callback) { onFirstFrame_ = std::move(callback); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* viewport_;
  QWidget* topLevel_;
  QWindow* window_;
  int gridPaints_ = 0;
  int depth_ = 0;
  bool firstFrameSeen_ = false;
  std::function<void(int64_t)> onFirstFrame_;
};

}  // namespace bench
