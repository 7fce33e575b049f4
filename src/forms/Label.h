// TLabel: a caption on a window. With AutoSize (the default) it takes the
// size of its caption in its font; it paints its own background in the
// window's colour unless Transparent.
#pragma once

#include <string>

#include "Control.h"

class QLabel;

namespace cadastro {

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);
  const char* ClassName() const override { return "TLabel"; }

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on);

 protected:
  void PlaceWidget() override;

 private:
  class LabelWidget;
  QLabel* label_ = nullptr;
  std::string caption_;
  bool autoSize_ = true;
  bool transparent_ = false;
};

}  // namespace cadastro
