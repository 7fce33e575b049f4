// TDBGrid: painting. Only the lines that the damaged area touches are
// drawn, and for each of them the table is asked for the text of that row
// alone, so a grid over a million rows paints as fast as one over four.
#include <QPainter>
#include <QPalette>
#include <algorithm>

#include "ClientDataSet.h"
#include "Column.h"
#include "DBGrid.h"
#include "Field.h"
#include "GridCellEditor.h"
#include "GridIndicator.h"
#include "GridView.h"

namespace cadastro {

namespace {

constexpr int kTextMargin = 2;

// A cell of the title row or of the indicator column: button face, raised.
// `cell` excludes the grid lines; the lines right of and below it are the
// cell's dark edges.
void PaintFixedCell(QPainter& painter, const QRect& cell, const QPalette& palette) {
  // One pixel larger each way, to take in the edge lines. QRect::right() is x + width - 1, so for
  // a cell at 0 that is 11 wide, cell.right() is 10 and whole.right() is 11, the column of the
  // dark edge.
  const QRect whole(cell.x(), cell.y(), cell.width() + 1, cell.height() + 1);
  painter.fillRect(whole, palette.color(QPalette::Button));
  painter.setPen(palette.color(QPalette::Light));
  painter.drawLine(cell.topLeft(), QPoint(cell.right(), cell.top()));
  painter.drawLine(cell.topLeft(), QPoint(cell.left(), cell.bottom()));
  painter.setPen(palette.color(QPalette::Dark));
  painter.drawLine(QPoint(whole.right(), whole.top()), whole.bottomRight());
  painter.drawLine(QPoint(whole.left(), whole.bottom()), whole.bottomRight());
}

void PaintCellText(QPainter& painter, const QRect& cell, const QString& text, const QColor& color) {
  if (text.isEmpty()) return;
  painter.setPen(color);
  // Leaves two pixels free on the left and one on the right: a cell at x 12 that is 50 wide gives
  // text from x 14 with width 47.
  painter.drawText(cell.adjusted(kTextMargin, 0, -1, 0),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

}  // namespace

void TDBGrid::Paint(QPainter& painter, const QRect& area) const {
  const GridGeometry g = Geometry();
  painter.fillRect(area, view_->palette().color(QPalette::Base));
  if (area.top() < g.titleHeight) PaintTitles(painter, g, area);
  const int count = DisplayCount();
  const int first = std::max(0, g.LineAt(std::max(area.top(), g.titleHeight)));
  // This is -1 when the area ends inside the title row, and then the loop below does not run.
  const int last = g.LineAt(area.bottom());
  // The line is a place on screen and top_ + line the row shown there. Past the last row nothing
  // is drawn, which leaves the base colour filled above.
  for (int line = first; line <= last && top_ + line < count; ++line)
    PaintLine(painter, g, area, line, top_ + line);
}

void TDBGrid::PaintTitles(QPainter& painter, const GridGeometry& g, const QRect& area) const {
  const QPalette& palette = view_->palette();
  // Drawn before the clip is set, since the clip leaves out the indicator column.
  PaintFixedCell(painter, g.TitleRect(GridGeometry::kIndicator), palette);

  painter.save();
  // Stops a title scrolled partly to the left from painting over the indicator's title cell.
  painter.setClipRect(QRect(g.DataLeft(), 0, std::max(0, g.width - g.DataLeft()), g.titleHeight));
  painter.setFont(TitleFont());
  for (int column = 0; column < ColumnCount(); ++column) {
    const QRect cell = g.TitleRect(column);
    // The line after the cell counts as part of it, so damage to that line alone still repaints
    // the column.
    if (cell.right() + g.lineWidth < area.left() || cell.left() > area.right()) continue;
    PaintFixedCell(painter, cell, palette);
    PaintCellText(painter, cell, QString::fromStdString(Column(column)->Title()),
                  palette.color(QPalette::ButtonText));
  }
  // While a title is dragged, a bar shows where its column would go.
  if (press_ == Press::Title && dropPlace_ != pressColumn_ && dropPlace_ >= 0) {
    const QRect target = g.TitleRect(dropPlace_);
    // The bar marks the side on which the column would land: dragging column 3 onto 1 puts it at
    // the left edge of 1, dragging 1 onto 3 at the right edge of 3.
    const int x = dropPlace_ < pressColumn_ ? target.left() : target.right();
    painter.fillRect(QRect(x - 1, 0, 3, g.titleHeight), palette.color(QPalette::Highlight));
  }
  painter.restore();
}

void TDBGrid::PaintLine(QPainter& painter, const GridGeometry& g, const QRect& area, int line,
                        int row) const {
  const QPalette& palette = view_->palette();
  TClientDataSet* table = ActiveDataSet();
  const bool current = row == CurrentIndex();

  const QRect indicator = g.CellRect(GridGeometry::kIndicator, line);
  // The indicator column does not scroll, so damage wholly to its right is the one case tested for
  // skipping it.
  if (indicator.left() <= area.right()) {
    PaintFixedCell(painter, indicator, palette);
    if (current) PaintIndicatorMark(painter, table->State(), indicator, palette.color(QPalette::WindowText));
  }

  painter.save();
  painter.setClipRect(QRect(g.DataLeft(), g.LineTop(line), std::max(0, g.width - g.DataLeft()),
                            g.rowHeight));
  painter.setFont(view_->font());
  // An open edit box holds the focus instead of the view; checking both keeps the selected cell
  // highlighted during editing.
  const bool focused = view_->hasFocus() || editor_->hasFocus();
  const QColor lineColor = palette.color(QPalette::Midlight);
  for (int column = 0; column < ColumnCount(); ++column) {
    const QRect cell = g.CellRect(column, line);
    if (cell.right() + g.lineWidth < area.left() || cell.left() > area.right()) continue;
    TField* field = Column(column)->Field();
    // Reads the text by row and field index, without moving the current row. A column that has no
    // field is painted blank.
    const QString text =
        field ? QString::fromStdString(table->DisplayText(row, field->Index())) : QString();
    QColor textColor = palette.color(QPalette::Text);
    if (current && column == selected_ && focused) {
      painter.fillRect(cell, palette.color(QPalette::Highlight));
      textColor = palette.color(QPalette::HighlightedText);
    }
    PaintCellText(painter, cell, text, textColor);
    // Set again for each cell, because PaintCellText leaves its text colour in the pen.
    painter.setPen(lineColor);
    // Both lines lie just outside the cell rectangle, so the highlight fill does not cover them,
    // and they meet in the corner pixel.
    painter.drawLine(QPoint(cell.right() + 1, cell.top()), QPoint(cell.right() + 1, cell.bottom() + 1));
    painter.drawLine(QPoint(cell.left(), cell.bottom() + 1), QPoint(cell.right() + 1, cell.bottom() + 1));
  }
  painter.restore();
}

}  // namespace cadastro
