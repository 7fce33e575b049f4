#include "GridView.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "DBGrid.h"

namespace cadastro {

GridView::GridView(TDBGrid* grid) : grid_(grid) {
  setFocusPolicy(Qt::StrongFocus);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setMouseTracking(true);
  // The thumb moves the current row only when it is let go.
  verticalScrollBar()->setTracking(false);
  // A click on a bar must not take the focus from the grid or its cell edit
  // box, nor may Tab stop on a bar.
  verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
  horizontalScrollBar()->setFocusPolicy(Qt::NoFocus);
  verticalScrollBar()->installEventFilter(this);
  horizontalScrollBar()->setSingleStep(8);
}

bool GridView::event(QEvent* event) {
  // Tab moves between cells: it must reach keyPressEvent instead of moving
  // the focus to the next control.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

bool GridView::eventFilter(QObject* watched, QEvent* event) {
  // The wheel over the scroll bar moves the current row as over the rows.
  if (watched == verticalScrollBar() && event->type() == QEvent::Wheel) {
    grid_->WheelTurned(static_cast<QWheelEvent*>(event));
    return true;
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

void GridView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  grid_->Paint(painter, event->rect());
}

void GridView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  grid_->Resized();
}

void GridView::keyPressEvent(QKeyEvent* event) { grid_->KeyPressed(event); }

void GridView::mousePressEvent(QMouseEvent* event) { grid_->MousePressed(event, false); }

void GridView::mouseDoubleClickEvent(QMouseEvent* event) { grid_->MousePressed(event, true); }

void GridView::mouseMoveEvent(QMouseEvent* event) { grid_->MouseMoved(event); }

void GridView::mouseReleaseEvent(QMouseEvent* event) { grid_->MouseReleased(event); }

void GridView::wheelEvent(QWheelEvent* event) { grid_->WheelTurned(event); }

void GridView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();  // the current cell is highlighted only with the focus
}

void GridView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

void GridView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) grid_->FontChanged();
}

void GridView::scrollContentsBy(int dx, int /*dy*/) {
  // Only the columns scroll by pixels; the vertical bar is handled through
  // its actions.
  if (dx != 0) grid_->HorizontalScrolled(horizontalScrollBar()->value());
}

bool GridView::focusNextPrevChild(bool /*next*/) {
  // The cell edit box is a child: Tab must never walk into or out of it.
  return false;
}

}  // namespace cadastro
