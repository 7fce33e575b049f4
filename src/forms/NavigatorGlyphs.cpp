#include "NavigatorGlyphs.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QPalette>
#include <QPolygonF>
#include <QtMath>
#include <algorithm>

namespace cadastro {

namespace {

QPainterPath Polygon(std::initializer_list<QPointF> points) {
  QPainterPath path;
  path.addPolygon(QPolygonF(QVector<QPointF>(points)));
  path.closeSubpath();
  return path;
}

QPainterPath Rect(double x, double y, double w, double h) {
  QPainterPath path;
  path.addRect(x, y, w, h);
  return path;
}

// Strokes are turned into outlines so that every glyph is one filled path and
// the greyed form can be drawn the same way for all of them.
QPainterPath Stroke(const QPainterPath& line, double width) {
  QPainterPathStroker stroker;
  stroker.setWidth(width);
  stroker.setCapStyle(Qt::SquareCap);
  stroker.setJoinStyle(Qt::MiterJoin);
  return stroker.createStroke(line).simplified();
}

QPainterPath Line(std::initializer_list<QPointF> points) {
  QPainterPath path;
  auto it = points.begin();
  path.moveTo(*it);
  for (++it; it != points.end(); ++it) path.lineTo(*it);
  return path;
}

// A circular arrow: three quarters of a circle, with the head at its end
// pointing along the turn.
QPainterPath RefreshArrow() {
  const QPointF centre(8.0, 8.5);
  const double radius = 4.5;
  const double startDeg = 60.0, spanDeg = 270.0;  // counter-clockwise
  QPainterPath arc;
  QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
  arc.arcMoveTo(circle, startDeg);
  arc.arcTo(circle, startDeg, spanDeg);
  QPainterPath path = Stroke(arc, 1.8);

  // The head sits at the start of the arc and points clockwise, so the
  // arrow reads as turning to the right.
  const double a = qDegreesToRadians(startDeg);
  const QPointF tip(centre.x() + radius * std::cos(a), centre.y() - radius * std::sin(a));
  // Clockwise tangent on screen (y grows downward).
  const QPointF along(std::sin(a), std::cos(a));
  const QPointF across(std::cos(a), -std::sin(a));
  const QPointF head = tip + along * 2.6;
  path = path.united(Polygon({head, tip - along * 0.8 + across * 2.6, tip - along * 0.8 - across * 2.6}));
  return path.simplified();
}

QColor GlyphColour(TNavigateBtn button, const QPalette& palette) {
  switch (button) {
    case nbPost: return QColor(0, 128, 0);
    case nbCancel: return QColor(160, 0, 0);
    case nbRefresh: return QColor(0, 64, 160);
    default: return palette.color(QPalette::Active, QPalette::ButtonText);
  }
}

}  // namespace

QPainterPath NavigatorGlyphPath(TNavigateBtn button) {
  switch (button) {
    case nbFirst:
      return Rect(3.5, 3.5, 2.0, 9.0).united(Polygon({{12.5, 3.5}, {12.5, 12.5}, {6.5, 8.0}}));
    case nbPrior:
      return Polygon({{11.0, 3.0}, {11.0, 13.0}, {5.5, 8.0}});
    case nbNext:
      return Polygon({{5.0, 3.0}, {5.0, 13.0}, {10.5, 8.0}});
    case nbLast:
      return Rect(10.5, 3.5, 2.0, 9.0).united(Polygon({{3.5, 3.5}, {3.5, 12.5}, {9.5, 8.0}}));
    case nbInsert:
      return Rect(3.0, 7.0, 10.0, 2.0).united(Rect(7.0, 3.0, 2.0, 10.0));
    case nbDelete:
      return Rect(3.0, 7.0, 10.0, 2.0);
    case nbEdit:
      return Polygon({{3.0, 11.5}, {13.0, 11.5}, {8.0, 5.0}});
    case nbPost:
      return Stroke(Line({{3.5, 8.5}, {6.5, 11.5}, {12.5, 4.5}}), 2.2);
    case nbCancel:
      return Stroke(Line({{4.5, 4.5}, {11.5, 11.5}}), 2.2)
          .united(Stroke(Line({{11.5, 4.5}, {4.5, 11.5}}), 2.2));
    case nbRefresh:
      return RefreshArrow();
  }
  return {};
}

void PaintNavigatorGlyph(QPainter& painter, TNavigateBtn button, const QRectF& box, bool enabled,
                         const QPalette& palette) {
  const QPainterPath path = NavigatorGlyphPath(button);
  const double side = std::min(box.width(), box.height());
  const double scale = side / kNavigatorGlyphSize;
  const QPointF origin(box.center().x() - side / 2, box.center().y() - side / 2);

  auto fill = [&](QPointF offset, const QColor& colour) {
    painter.save();
    painter.translate(origin + offset);
    painter.scale(scale, scale);
    painter.fillPath(path, colour);
    painter.restore();
  };

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (enabled) {
    fill({0, 0}, GlyphColour(button, palette));
  } else {
    // The classic engraved look: the shape in the light colour one pixel
    // down and right, then the shape itself in the shadow grey.
    fill({1, 1}, palette.color(QPalette::Active, QPalette::Light));
    fill({0, 0}, palette.color(QPalette::Active, QPalette::Dark));
  }
  painter.restore();
}

}  // namespace cadastro
