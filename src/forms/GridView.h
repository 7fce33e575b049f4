// GridView: the widget of a TDBGrid, a scroll area whose viewport the grid
// paints itself. It owns no state of its own: it hands every event to its
// grid. The vertical scroll bar stands for the table's rows, not for pixels,
// so the area never scrolls its viewport vertically.
#pragma once

#include <QAbstractScrollArea>

namespace cadastro {

class TDBGrid;

class GridView : public QAbstractScrollArea {
 public:
  explicit GridView(TDBGrid* grid);
  TDBGrid* Grid() const { return grid_; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool focusNextPrevChild(bool next) override;

 private:
  TDBGrid* grid_;
};

}  // namespace cadastro
