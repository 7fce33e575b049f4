// TEdit: a one-line edit box. It starts empty. OnChange fires once after each
// change the user makes to its text (typing, deleting, cutting, pasting,
// undoing), never for a change made by the program or while the window is
// loaded. With AutoSelect, entering the box other than by a click selects its
// whole text; with AutoSize, its height follows its font.
#pragma once

#include <functional>
#include <string>

#include "Control.h"

class QLineEdit;

namespace cadastro {

class TEdit : public TControl {
 public:
  // Border height of the box's frame, in pixels: AutoSize makes the box its
  // font's character cell high plus eight of them.
  static constexpr int kBorderHeight = 1;

  explicit TEdit(TComponent* owner);
  const char* ClassName() const override { return "TEdit"; }

  QLineEdit* LineEdit() const { return edit_; }

  // The text, UTF-8. Setting it does not fire OnChange.
  std::string Text() const;
  void SetText(const std::string& text);

  // The handler gets the box as its sender. Errors it throws are shown by the
  // application's error display.
  void SetOnChange(std::function<void(TComponent*)> handler) { onChange_ = std::move(handler); }
  bool AutoSelect() const { return autoSelect_; }
  void SetAutoSelect(bool on) { autoSelect_ = on; }
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);
  // 0: no limit.
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int length);

 protected:
  void PlaceWidget() override;

 private:
  class EditWidget;
  void Changed();

  QLineEdit* edit_ = nullptr;
  std::function<void(TComponent*)> onChange_;
  bool autoSelect_ = true;
  bool autoSize_ = true;
  int maxLength_ = 0;
};

}  // namespace cadastro
