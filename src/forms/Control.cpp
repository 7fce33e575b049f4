/*
 * Stores a control's unscaled geometry and pushes it, scaled, to its Qt widget. The single-edge
 * setters go through SetBounds, and a change of bounds or scale ends in the virtual PlaceWidget.
 * Values set before there is a widget are kept and applied by SetWidget.
 */
#include "Control.h"

#include <QWidget>
#include <cmath>

namespace cadastro {

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() { delete widget_.data(); }

void TControl::SetWidget(QWidget* widget) {
  widget_ = widget;
  PlaceWidget();
}

void TControl::SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
void TControl::SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
void TControl::SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
void TControl::SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }

void TControl::SetBounds(int left, int top, int width, int height) {
  bounds_ = QRect(left, top, width, height);
  PlaceWidget();
}

void TControl::SetScale(double scale) {
  scale_ = scale;
  PlaceWidget();
}

QRect TControl::ScaledBounds() const {
  // Every edge is scaled and rounded on its own, so adjacent controls that
  // touched before still touch after scaling.
  auto s = [this](int v) { return static_cast<int>(std::lround(v * scale_)); };
  // At scale 1.25, left 10 and width 10 give edges 13 and 25, so width 12; rounding the width
  // alone gives 13 and overlaps a neighbour at 20.
  const int left = s(bounds_.x()), top = s(bounds_.y());
  const int right = s(bounds_.x() + bounds_.width());
  const int bottom = s(bounds_.y() + bounds_.height());
  return QRect(left, top, right - left, bottom - top);
}

void TControl::SetParentWidget(QWidget* parent) {
  if (!widget_) return;
  // Qt moves a reparented widget to (0, 0), so it must be placed again.
  widget_->setParent(parent);
  PlaceWidget();
}

void TControl::PlaceWidget() {
  if (widget_) widget_->setGeometry(ScaledBounds());
}

}  // namespace cadastro
