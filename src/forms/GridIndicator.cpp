/*
 * Builds the state mark as a filled path and paints it. IndicatorMark derives a scale, a right
 * edge and a vertical centre from the cell and passes them to one shape function per state, so the
 * shapes share their placement. PaintIndicatorMark fills the result, clipped to the cell.
 */
#include "GridIndicator.h"

#include <QColor>
#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>

namespace cadastro {

namespace {

// Every measure is in units of a 16-pixel-high cell, the cell of the
// designed layout, so the marks grow and shrink with the row height.
constexpr double kDesignHeight = 16.0;

QPainterPath Triangle(double right, double cy, double u) {
  QPainterPath path;
  path.moveTo(right - 4.5 * u, cy - 4.5 * u);
  path.lineTo(right, cy);
  path.lineTo(right - 4.5 * u, cy + 4.5 * u);
  path.closeSubpath();
  return path;
}

QPainterPath IBeam(double right, double cy, double u) {
  // Rounded to whole pixels and kept at one or more, so the bars do not vanish in a very low row.
  const double stem = std::max(1.0, std::round(1.2 * u));
  const double cx = right - 3.0 * u;
  const double half = 5.0 * u;
  const double arm = 2.5 * u;
  QPainterPath path;
  // The arms overlap the stem; the default odd-even rule would leave holes where they cross.
  path.setFillRule(Qt::WindingFill);
  path.addRect(QRectF(cx - stem / 2, cy - half, stem, 2 * half));
  path.addRect(QRectF(cx - arm, cy - half, 2 * arm, stem));
  path.addRect(QRectF(cx - arm, cy + half - stem, 2 * arm, stem));
  return path;
}

QPainterPath Asterisk(double right, double cy, double u) {
  // Three strokes through the centre: upright and the two diagonals.
  const double cx = right - 3.5 * u;
  const double r = 3.5 * u;
  QPainterPath strokes;
  for (int i = 0; i < 3; ++i) {
    // Gives 90, 150 and 210 degrees. Each stroke runs through the centre to both sides, so three
    // angles make six arms.
    const double angle = M_PI / 2 + i * M_PI / 3;
    const double dx = r * std::cos(angle), dy = r * std::sin(angle);
    strokes.moveTo(cx - dx, cy - dy);
    strokes.lineTo(cx + dx, cy + dy);
  }
  QPainterPathStroker stroker;
  stroker.setWidth(std::max(1.0, 1.5 * u));
  stroker.setCapStyle(Qt::FlatCap);
  QPainterPath path = stroker.createStroke(strokes);
  path.setFillRule(Qt::WindingFill);
  return path;
}

}  // namespace

QPainterPath IndicatorMark(TDataSetState state, const QRect& cell) {
  const double u = cell.height() / kDesignHeight;
  // A cell at x 0, 11 wide and 16 high has u = 1 and right = 9.5, so the triangle spans x 5 to
  // 9.5.
  const double right = cell.x() + cell.width() - 1.5 * u;
  const double cy = cell.y() + cell.height() / 2.0;
  switch (state) {
    case TDataSetState::dsBrowse: return Triangle(right, cy, u);
    case TDataSetState::dsEdit: return IBeam(right, cy, u);
    case TDataSetState::dsInsert: return Asterisk(right, cy, u);
    case TDataSetState::dsInactive: break;
  }
  return QPainterPath();
}

void PaintIndicatorMark(QPainter& painter, TDataSetState state, const QRect& cell,
                        const QColor& color) {
  const QPainterPath mark = IndicatorMark(state, cell);
  if (mark.isEmpty()) return;
  // Keeps the clip and the antialiasing from reaching the caller's later drawing, such as the
  // sharp one-pixel grid lines.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setClipRect(cell);
  painter.fillPath(mark, color);
  painter.restore();
}

}  // namespace cadastro
