// TDBGrid: the mouse (cells, the indicator column, the title row, the wheel)
// and the vertical scroll bar.
//
// The title row: a left press on a title starts a column drag, a press on
// the border between two titles a change of width. The title click fires on
// the left button's release over a title, whatever was pressed, unless the
// press changed a width; it names the column under the pointer once a drag
// has moved its column.
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "ClientDataSet.h"
#include "Column.h"
#include "DBGrid.h"
#include "ExceptionGuard.h"
#include "GridView.h"

namespace cadastro {

namespace {

// Pixels on either side of a title border that still grab it.
constexpr int kBorderSlop = 2;
// The wheel turn of one notch.
constexpr int kWheelNotch = 120;

}  // namespace

void TDBGrid::MousePressed(QMouseEvent* event, bool doubleClick) {
  event->accept();
  TakeFocus();
  const GridGeometry g = Geometry();
  const QPoint at = event->position().toPoint();
  if (g.LineAt(at.y()) < 0) {
    // The second press of a double click on a title counts again: each of
    // the two releases fires the title click.
    TitlePressed(event, g);
    return;
  }
  if (event->button() == Qt::LeftButton) press_ = Press::Plain;
  // A double click on a cell does nothing beyond its first press.
  if (doubleClick) return;
  CellPressed(event, g);
}

void TDBGrid::TitlePressed(QMouseEvent* event, const GridGeometry& g) {
  // A press on the title row takes the typed text into the row, unposted.
  // Text that could not be written stays in the box.
  Guarded([&] { WritePendingText(); });
  if (!editorModified_) DropEditor();

  press_ = Press::None;
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  const int border = g.BorderAt(at.x(), kBorderSlop);
  if (border >= 0) {
    press_ = Press::Resize;
    pressColumn_ = border;
    return;
  }
  const int column = g.ColumnAt(at.x());
  if (column >= 0) {
    press_ = Press::Title;
    pressColumn_ = column;
    dropPlace_ = column;
    return;
  }
  press_ = Press::Plain;
}

void TDBGrid::CellPressed(QMouseEvent* event, const GridGeometry& g) {
  const QPoint at = event->position().toPoint();
  const int line = g.LineAt(at.y());
  const int column = g.ColumnAt(at.x());
  Guarded([&] {
    const bool wasCurrent = line == CurrentLine() && column == selected_;
    WritePendingText();
    DropEditor();
    TClientDataSet* table = ActiveDataSet();
    if (!table || column == GridGeometry::kNoColumn) return;
    if (top_ + line >= DisplayCount()) return;  // below the last row
    const int distance = line - CurrentLine();
    if (distance != 0) table->MoveBy(distance);
    if (column == GridGeometry::kIndicator) return;
    SetSelectedIndex(column);
    if (event->button() == Qt::LeftButton && wasCurrent) OpenEditor(true);
  });
}

void TDBGrid::MouseMoved(QMouseEvent* event) {
  const GridGeometry g = Geometry();
  const QPoint at = event->position().toPoint();
  switch (press_) {
    case Press::Resize: {
      const int left = g.ColumnLeft(pressColumn_);
      if (pressColumn_ < ColumnCount()) Column(pressColumn_)->SetWidth(at.x() - left);
      return;
    }
    case Press::Title: {
      // The drop place follows the pointer only over the rows.
      if (at.y() >= g.titleHeight && at.y() < g.height) {
        const int column = g.ColumnAt(at.x());
        if (column >= 0 && column != dropPlace_) {
          dropPlace_ = column;
          view_->viewport()->update();
        }
      }
      return;
    }
    case Press::Plain:
      return;
    case Press::None:
      break;
  }
  // Hovering: show where a title border can be dragged.
  const bool onBorder = g.LineAt(at.y()) < 0 && at.y() >= 0 && g.BorderAt(at.x(), kBorderSlop) >= 0;
  if (onBorder) view_->viewport()->setCursor(Qt::SplitHCursor);
  else view_->viewport()->unsetCursor();
}

void TDBGrid::MouseReleased(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  const Press press = press_;
  press_ = Press::None;
  if (press == Press::Resize || press == Press::None) return;
  if (press == Press::Title && dropPlace_ != pressColumn_) MoveColumn(pressColumn_, dropPlace_);
  view_->viewport()->update();

  const GridGeometry g = Geometry();
  const QPoint at = event->position().toPoint();
  if (at.y() < 0 || at.y() >= g.titleHeight || at.x() >= g.width) return;
  const int column = g.ColumnAt(at.x());
  if (column < 0 || !onTitleClick_) return;
  TColumn* clicked = Column(column);
  Guarded([&] { onTitleClick_(clicked); });
}

void TDBGrid::WheelTurned(QWheelEvent* event) {
  event->accept();
  TClientDataSet* table = ActiveDataSet();
  if (!table) return;
  // One row per notch, the current row moving with the lines.
  wheelDelta_ += event->angleDelta().y();
  const int notches = wheelDelta_ / kWheelNotch;
  if (notches == 0) return;
  wheelDelta_ -= notches * kWheelNotch;
  Guarded([&] { table->MoveBy(-notches); });
}

void TDBGrid::ScrollAction(int action) {
  QScrollBar* bar = view_->verticalScrollBar();
  TClientDataSet* table = ActiveDataSet();
  if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction) {
    return;  // the thumb acts when it is let go
  }
  if (table) {
    TakeFocus();
    const int lines = VisibleLineCount();
    Guarded([&] {
      switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
          table->MoveBy(top_ - 1 - CurrentIndex());
          break;
        case QAbstractSlider::SliderSingleStepAdd:
          table->MoveBy(top_ + lines - CurrentIndex());
          break;
        case QAbstractSlider::SliderPageStepSub:
          table->MoveBy(-lines);
          break;
        case QAbstractSlider::SliderPageStepAdd:
          table->MoveBy(lines);
          break;
        case QAbstractSlider::SliderToMinimum:
          table->First();
          break;
        case QAbstractSlider::SliderToMaximum:
          table->Last();
          break;
        default:
          break;
      }
    });
  }
  // The bar shows where the current row is, not where the action would
  // have put the thumb.
  UpdateVerticalScrollBar();
  bar->setSliderPosition(bar->value());
}

void TDBGrid::ScrollThumbReleased() {
  QScrollBar* bar = view_->verticalScrollBar();
  TClientDataSet* table = ActiveDataSet();
  if (table) {
    TakeFocus();
    const int position = bar->sliderPosition();
    Guarded([&] {
      if (position <= 1) table->First();
      else if (position >= table->RecordCount()) table->Last();
      else table->SetRecNo(position);
    });
  }
  UpdateVerticalScrollBar();
}

}  // namespace cadastro
