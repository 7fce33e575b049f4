// TForm: a top-level window that owns its components. Its controls sit in a
// client area that scrolls (AutoScroll) when the window is smaller than the
// controls' extent. The stored geometry is the outer frame, caption bar and
// borders included; the stored control geometry is designed for a text
// height (TextHeight) of the window font, and the form scales every control
// edge by the measured text height over the designed one (Scaled).
//
// Destruction follows the window's shutdown order: the window is hidden, its
// controls are destroyed (the last created first), then its other components
// (the last created first). A component's destruction may throw (a client
// table that fails to write its file); the error travels on out of the
// form's destructor.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <memory>
#include <string>
#include <vector>

#include "Component.h"

class QScrollArea;
class QWidget;

namespace cadastro {

class TControl;
class FormWindow;

class TForm : public TComponent {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;
  const char* ClassName() const override { return "TForm"; }

  // The top-level window, and the area inside it that holds the controls.
  QWidget* Widget() const;
  QWidget* ClientArea() const;
  QScrollArea* ScrollArea() const;

  // Stored outer frame: position of its top-left corner on the screen and
  // its size, frame included. The window is placed so once the window manager
  // has told its frame sizes.
  int Left() const { return frame_.x(); }
  int Top() const { return frame_.y(); }
  int Width() const { return frame_.width(); }
  int Height() const { return frame_.height(); }
  void SetLeft(int v);
  void SetTop(int v);
  void SetWidth(int v);
  void SetHeight(int v);
  QRect StoredFrame() const { return frame_; }

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  // The colour of the window and of the controls that show it (the label).
  QColor Color() const { return color_; }
  void SetColor(const QColor& color);
  // The window font, which every control uses.
  QFont Font() const { return font_; }
  void SetFont(const QFont& font);
  QColor FontColor() const { return fontColor_; }
  void SetFontColor(const QColor& color);

  // Layout scaling: the text height (of the digit "0") the layout was designed
  // for, and whether the layout follows the measured one.
  int TextHeight() const { return textHeight_; }
  void SetTextHeight(int height) { textHeight_ = height; }
  bool Scaled() const { return scaled_; }
  void SetScaled(bool on) { scaled_ = on; }
  int PixelsPerInch() const { return pixelsPerInch_; }
  void SetPixelsPerInch(int ppi) { pixelsPerInch_ = ppi; }
  // Whether OnCreate runs before the inherited constructor ends; kept as
  // stored, as no window here handles OnCreate.
  bool OldCreateOrder() const { return oldCreateOrder_; }
  void SetOldCreateOrder(bool on) { oldCreateOrder_ = on; }
  bool AutoScroll() const { return autoScroll_; }
  void SetAutoScroll(bool on);

  // The text height of `font` as the layout rule measures it.
  static int MeasureTextHeight(const QFont& font);
  // The factor applied to control edges: measured over designed text height
  // when Scaled, else 1.
  double ScaleFactor() const { return scale_; }
  // The extent of the controls (their rightmost and lowest edges, scaled):
  // the client area scrolls when it is smaller.
  QSize ContentExtent() const;

  // Completes loading: puts every control into the client area, scales the
  // layout, sets the tab order and the scroll extent.
  void Loaded() override;

  // The controls in tab order that take the focus by the Tab key.
  std::vector<TControl*> TabStops() const;
  // Puts the keyboard focus on the first of them that can take it.
  void SelectFirst();

  // Posts, in every table the form owns, a row in edit or insert that was
  // changed, the pending text of a control included, as moving to another
  // row would; an untouched row is dropped instead. Done at every normal
  // end, so that typed work is kept.
  // THROWS what the post throws (a value rule, "Inserts are not allowed");
  // the row then stays in edit or insert.
  void PostPendingEdits();

  // Showing. ShowMinimized can leave the active window as it is.
  void Show();
  void ShowMaximized();
  void ShowMinimized(bool activate);
  void Hide();
  bool Visible() const;

 private:
  friend class FormWindow;
  std::vector<TControl*> Controls() const;
  void ApplyLayout();
  // Called by the window when it is asked to close: the main window's close
  // request posts the pending edits and ends the application; another
  // window just hides. A refused post is shown and the window stays open;
  // the next close request ends the application even if the post is refused
  // again, and the row is dropped. A post the server never got (a server
  // error) ends the application at the first request: the table keeps the
  // row in a file at its close, and the shutdown's report names it.
  bool CloseRequested();
  // Called by the window when the window manager's frame sizes may have
  // become known: sizes the client area so that the outer frame has the
  // stored size, and places the frame at the stored position.
  void FitFrame();
  void PlaceWindow();

  std::unique_ptr<FormWindow> window_;
  bool postRefusedAtClose_ = false;
  QScrollArea* scrollArea_;
  QWidget* clientArea_;
  QRect frame_;
  std::string caption_;
  QColor color_;
  QFont font_;
  QColor fontColor_;
  int textHeight_ = 13;
  int pixelsPerInch_ = 96;
  bool scaled_ = true;
  bool oldCreateOrder_ = false;
  bool autoScroll_ = true;
  double scale_ = 1.0;
  bool frameFitted_ = false;
};

}  // namespace cadastro
