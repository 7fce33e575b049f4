// GridGeometry: where the parts of a TDBGrid lie in its viewport. The grid
// is a title row above data lines, and an indicator column left of the data
// columns; each cell is followed by a one-pixel line to its right and below.
// The data columns scroll sideways under the fixed indicator column; the
// data lines never scroll by pixels: the grid changes which row is on its
// top line instead, so line 0 always starts right under the title row.
//
// All coordinates are viewport pixels. This is the one place that turns
// lines and columns into pixels and back.
#pragma once

#include <QRect>
#include <vector>

namespace cadastro {

struct GridGeometry {
  static constexpr int kIndicator = -1;  // the indicator column
  static constexpr int kNoColumn = -2;   // right of the last column

  int indicatorWidth = 11;    // the indicator cell, without its line
  int titleHeight = 18;       // the title row, its line included
  int rowHeight = 18;         // one data line, its line included
  int lineWidth = 1;          // the line after each cell
  int horizontalOffset = 0;   // pixels the data columns are scrolled left
  int width = 0;              // viewport size
  int height = 0;
  std::vector<int> columnWidths;  // data cells, without their line

  // Line <-> pixel: the top edge of data line `line`, and the data line that
  // holds `y` (-1 on the title row; lines past the last visible one are
  // returned as they are, the caller checks them against the rows).
  int LineTop(int line) const { return titleHeight + line * rowHeight; }
  int LineAt(int y) const { return y < titleHeight ? -1 : (y - titleHeight) / rowHeight; }

  // Data lines that fit whole into the viewport; at least one.
  int VisibleLines() const;
  // Data lines that the viewport shows at least in part.
  int PaintedLines() const;

  // Left edge of data column `column` (scrolling applied), and the column
  // under `x`: kIndicator, a column index, or kNoColumn.
  int DataLeft() const { return indicatorWidth + lineWidth; }
  int ColumnLeft(int column) const;
  int ColumnAt(int x) const;
  // The column whose right border (its line and `slop` pixels on either
  // side) lies under `x`, or -1.
  int BorderAt(int x, int slop) const;
  // Total width of the data columns with their lines.
  int ColumnsWidth() const;

  // A data cell (column kIndicator: the indicator cell) of data line `line`,
  // and the title cell of a column, lines not included.
  QRect CellRect(int column, int line) const;
  QRect TitleRect(int column) const;
};

}  // namespace cadastro
