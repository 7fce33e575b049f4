// TControl: a visual component. It owns one Qt widget and keeps the stored
// geometry (Left, Top, Width, Height in pixels of the designed 96-dpi layout),
// which the form scales by its text-height rule when it lays the control out.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <string>

#include "Component.h"

namespace cadastro {

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  // Deletes the widget (and with it any child widgets), unless Qt has
  // already deleted it with its parent.
  ~TControl() override;
  const char* ClassName() const override { return "TControl"; }

  // The control's widget; null before SetWidget and once Qt has deleted it.
  QWidget* Widget() const { return widget_.data(); }

  // Stored geometry, unscaled.
  int Left() const { return bounds_.x(); }
  int Top() const { return bounds_.y(); }
  int Width() const { return bounds_.width(); }
  int Height() const { return bounds_.height(); }
  void SetLeft(int v);
  void SetTop(int v);
  void SetWidth(int v);
  void SetHeight(int v);
  void SetBounds(int left, int top, int width, int height);
  QRect Bounds() const { return bounds_; }

  // Scale factor applied to every edge when the widget is placed (the form's
  // measured text height over the designed one). 1.0 by default.
  void SetScale(double scale);
  double Scale() const { return scale_; }
  // The widget's geometry after scaling: each edge multiplied and rounded.
  QRect ScaledBounds() const;

  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int order) { tabOrder_ = order; }
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool on) { tabStop_ = on; }

  // Puts the widget inside `parent` (the form's client area) at its place.
  void SetParentWidget(QWidget* parent);

 protected:
  // Takes ownership of the control's widget. Called once by the subclass's
  // constructor. The widget also gets a Qt parent (SetParentWidget), which
  // deletes it when the parent goes first; the control then sees it gone.
  void SetWidget(QWidget* widget);
  // Moves the widget to ScaledBounds(); subclasses that size themselves
  // (AutoSize) override it.
  virtual void PlaceWidget();

 private:
  QPointer<QWidget> widget_;
  QRect bounds_;
  double scale_ = 1.0;
  int tabOrder_ = -1;
  bool tabStop_ = false;
};

}  // namespace cadastro
