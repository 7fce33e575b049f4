// The marks of the grid's indicator column: the picture of the table's state
// drawn on the current row's line. They are vector paths sized from the
// cell, so they stay sharp at any scale of the layout.
#pragma once

#include <QPainterPath>
#include <QRect>

#include "DataSetState.h"

class QPainter;
class QColor;

namespace cadastro {

// The mark for `state` in an indicator cell, placed at the cell's right and
// centred in height: a solid right-pointing triangle for browse, an I-beam
// for edit, an asterisk for insert. Empty for dsInactive. The path is meant
// to be filled.
QPainterPath IndicatorMark(TDataSetState state, const QRect& cell);

void PaintIndicatorMark(QPainter& painter, TDataSetState state, const QRect& cell,
                        const QColor& color);

}  // namespace cadastro
