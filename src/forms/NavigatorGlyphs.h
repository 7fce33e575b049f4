// The pictures of the navigator's buttons, drawn as vector paths so that they
// stay sharp at any size and device pixel ratio. Every glyph is designed in a
// box of kNavigatorGlyphSize units and scaled to the box it is painted in.
#pragma once

#include <QPainterPath>
#include <QRectF>

#include "DBNavigator.h"

class QPainter;
class QPalette;

namespace cadastro {

constexpr double kNavigatorGlyphSize = 16.0;

// The glyph's outline as a filled path in design units.
QPainterPath NavigatorGlyphPath(TNavigateBtn button);

// Paints the glyph centred in `box`: in its own colour when enabled, greyed
// (a light shadow under a mid-grey shape) when not.
void PaintNavigatorGlyph(QPainter& painter, TNavigateBtn button, const QRectF& box,
                         bool enabled, const QPalette& palette);

}  // namespace cadastro
