/*
 * Converts line and column numbers to viewport pixels and back, using only the struct's fields.
 * Column positions come from walking columnWidths from the scrolled left edge and adding lineWidth
 * after each, so painting and hit testing agree as long as both use the same values. A column
 * outside the list gives an empty rectangle.
 */
#include "GridGeometry.h"

#include <algorithm>

namespace cadastro {

int GridGeometry::VisibleLines() const {
  // A line whose own bottom line is cut off still shows its text whole.
  const int room = height - titleHeight + lineWidth;
  return std::max(1, room / std::max(1, rowHeight));
}

int GridGeometry::PaintedLines() const {
  const int room = height - titleHeight;
  if (room <= 0) return 0;
  const int pitch = std::max(1, rowHeight);
  // Rounds up, so a partly shown line counts: a room of 73 with 18-pixel rows gives 90 / 18 = 5.
  return (room + pitch - 1) / pitch;
}

int GridGeometry::ColumnLeft(int column) const {
  if (column == kIndicator) return 0;
  int x = DataLeft() - horizontalOffset;
  for (int i = 0; i < column && i < static_cast<int>(columnWidths.size()); ++i)
    x += columnWidths[static_cast<size_t>(i)] + lineWidth;
  return x;
}

int GridGeometry::ColumnAt(int x) const {
  if (x < 0) return kNoColumn;
  // Tested before the columns, because a scrolled column can have pixels under the indicator,
  // which covers it there.
  if (x < DataLeft()) return kIndicator;
  int left = DataLeft() - horizontalOffset;
  for (size_t i = 0; i < columnWidths.size(); ++i) {
    const int right = left + columnWidths[i] + lineWidth;
    if (x >= left && x < right) return static_cast<int>(i);
    left = right;
  }
  return kNoColumn;
}

int GridGeometry::BorderAt(int x, int slop) const {
  if (x < DataLeft()) return -1;
  int left = DataLeft() - horizontalOffset;
  for (size_t i = 0; i < columnWidths.size(); ++i) {
    const int line = left + columnWidths[i];  // first pixel of the line
    // A border scrolled under the indicator cannot be grabbed. With slop 2 and a one-pixel line
    // the zone is five pixels wide; where zones of narrow columns overlap, the leftmost border
    // wins.
    if (line >= DataLeft() && x >= line - slop && x < line + lineWidth + slop)
      return static_cast<int>(i);
    left = line + lineWidth;
  }
  return -1;
}

int GridGeometry::ColumnsWidth() const {
  int total = 0;
  for (int w : columnWidths) total += w + lineWidth;
  return total;
}

QRect GridGeometry::CellRect(int column, int line) const {
  const int top = LineTop(line);
  const int h = rowHeight - lineWidth;
  if (column == kIndicator) return QRect(0, top, indicatorWidth, h);
  if (column < 0 || column >= static_cast<int>(columnWidths.size())) return QRect();
  return QRect(ColumnLeft(column), top, columnWidths[static_cast<size_t>(column)], h);
}

QRect GridGeometry::TitleRect(int column) const {
  const int h = titleHeight - lineWidth;
  if (column == kIndicator) return QRect(0, 0, indicatorWidth, h);
  if (column < 0 || column >= static_cast<int>(columnWidths.size())) return QRect();
  return QRect(ColumnLeft(column), 0, columnWidths[static_cast<size_t>(column)], h);
}

}  // namespace cadastro
