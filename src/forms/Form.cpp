#include "Form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <exception>

#include "Application.h"
#include "ClientDataSet.h"
#include "Control.h"
#include "FirstError.h"
#include "ServerErrors.h"

namespace cadastro {

// The form's top-level window. It hands the close request and the moments
// when the frame sizes may have become known back to the form.
class FormWindow : public QWidget {
 public:
  explicit FormWindow(TForm* form) : form_(form) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (form_->CloseRequested())
      event->accept();
    else
      event->ignore();
  }

  bool event(QEvent* event) override {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::WindowStateChange:
        form_->FitFrame();
        break;
      default:
        break;
    }
    return handled;
  }

 private:
  TForm* form_;
};

TForm::TForm(TComponent* owner)
    : TComponent(owner), window_(std::make_unique<FormWindow>(this)) {
  scrollArea_ = new QScrollArea(window_.get());
  scrollArea_->setFrameShape(QFrame::NoFrame);
  scrollArea_->setWidgetResizable(true);
  scrollArea_->setFocusPolicy(Qt::NoFocus);
  clientArea_ = new QWidget;
  clientArea_->setAutoFillBackground(true);
  clientArea_->setFocusPolicy(Qt::NoFocus);
  scrollArea_->setWidget(clientArea_);
  auto* layout = new QVBoxLayout(window_.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scrollArea_);

  // The designed defaults of a window: the platform's button-face colour and
  // the window font (the system sans-serif at 11 pixels).
  SetColor(QApplication::palette().color(QPalette::Button));
  QFont font = QApplication::font();
  font.setPixelSize(11);
  SetFont(font);
  SetFontColor(QApplication::palette().color(QPalette::WindowText));
  frame_ = QRect(0, 0, 320, 240);
}

TForm::~TForm() {
  if (Application) Application->FormDestroyed(this);
  MarkDestroying();
  window_->hide();
  // The controls first, the last created first, while the window they sit
  // in still exists; one that fails to go does not keep the others alive.
  FirstError error;
  std::vector<TControl*> controls = Controls();
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) error.Run([control = *it] { delete control; });
  error.Run([this] { DestroyComponents(); });
  error.RethrowUnlessUnwinding();
}

QWidget* TForm::Widget() const { return window_.get(); }
QWidget* TForm::ClientArea() const { return clientArea_; }
QScrollArea* TForm::ScrollArea() const { return scrollArea_; }

void TForm::SetLeft(int v) {
  frame_.moveLeft(v);
  PlaceWindow();
}
void TForm::SetTop(int v) {
  frame_.moveTop(v);
  PlaceWindow();
}
void TForm::SetWidth(int v) {
  frame_.setWidth(v);
  PlaceWindow();
}
void TForm::SetHeight(int v) {
  frame_.setHeight(v);
  PlaceWindow();
}

void TForm::SetCaption(const std::string& caption) {
  caption_ = caption;
  window_->setWindowTitle(QString::fromStdString(caption));
}

void TForm::SetColor(const QColor& color) {
  color_ = color;
  QPalette palette = window_->palette();
  palette.setColor(QPalette::Window, color);
  window_->setPalette(palette);
}

void TForm::SetFont(const QFont& font) {
  font_ = font;
  window_->setFont(font);
}

void TForm::SetFontColor(const QColor& color) {
  fontColor_ = color;
  QPalette palette = window_->palette();
  palette.setColor(QPalette::WindowText, color);
  window_->setPalette(palette);
}

void TForm::SetAutoScroll(bool on) {
  autoScroll_ = on;
  const Qt::ScrollBarPolicy policy = on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  scrollArea_->setHorizontalScrollBarPolicy(policy);
  scrollArea_->setVerticalScrollBarPolicy(policy);
}

int TForm::MeasureTextHeight(const QFont& font) {
  // The height of the text "0" in the font: its whole line, not the ink.
  return QFontMetrics(font).boundingRect(QStringLiteral("0")).height();
}

std::vector<TControl*> TForm::Controls() const {
  std::vector<TControl*> controls;
  for (TComponent* c : Components())
    if (auto* control = dynamic_cast<TControl*>(c)) controls.push_back(control);
  return controls;
}

QSize TForm::ContentExtent() const {
  int right = 0, bottom = 0;
  for (TControl* c : Controls()) {
    if (!c->Widget()) continue;
    const QRect r = c->Widget()->geometry();
    right = std::max(right, r.x() + r.width());
    bottom = std::max(bottom, r.y() + r.height());
  }
  return QSize(right, bottom);
}

void TForm::Loaded() {
  TComponent::Loaded();
  ApplyLayout();
}

void TForm::ApplyLayout() {
  const int measured = MeasureTextHeight(font_);
  scale_ = scaled_ && textHeight_ > 0 && measured != textHeight_
               ? static_cast<double>(measured) / textHeight_
               : 1.0;
  for (TControl* c : Controls()) {
    if (!c->Widget()) continue;
    c->SetParentWidget(clientArea_);
    c->SetScale(scale_);
    // A control that is no tab stop can still be clicked into.
    if (!c->TabStop())
      c->Widget()->setFocusPolicy(
          static_cast<Qt::FocusPolicy>(c->Widget()->focusPolicy() & ~Qt::TabFocus));
    c->Widget()->show();
  }
  // The controls are anchored at their left and top edges: the client area
  // grows with the window, and scrolls when it would be smaller than them.
  clientArea_->setMinimumSize(ContentExtent());

  const std::vector<TControl*> stops = TabStops();
  for (size_t i = 1; i < stops.size(); ++i)
    QWidget::setTabOrder(stops[i - 1]->Widget(), stops[i]->Widget());
}

std::vector<TControl*> TForm::TabStops() const {
  std::vector<TControl*> stops;
  for (TControl* c : Controls())
    if (c->Widget() && c->TabStop() && c->TabOrder() >= 0 &&
        (c->Widget()->focusPolicy() & Qt::TabFocus))
      stops.push_back(c);
  std::stable_sort(stops.begin(), stops.end(),
                   [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
  return stops;
}

void TForm::SelectFirst() {
  for (TControl* c : TabStops()) {
    QWidget* w = c->Widget();
    if (w->isEnabled() && w->isVisibleTo(window_.get())) {
      w->setFocus(Qt::ActiveWindowFocusReason);
      return;
    }
  }
}

void TForm::PlaceWindow() {
  // A top-level widget's position is that of its frame; its size is that of
  // its inside, so the frame sizes come off the stored outer size.
  QMargins m;
  if (QWindow* handle = window_->windowHandle()) m = handle->frameMargins();
  window_->move(frame_.topLeft());
  window_->resize(std::max(1, frame_.width() - m.left() - m.right()),
                  std::max(1, frame_.height() - m.top() - m.bottom()));
}

void TForm::FitFrame() {
  if (frameFitted_ || !window_->isVisible()) return;
  if (window_->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
    return;
  QWindow* handle = window_->windowHandle();
  if (!handle || handle->frameMargins().isNull()) return;
  frameFitted_ = true;
  PlaceWindow();
}

void TForm::PostPendingEdits() {
  for (TComponent* component : Components())
    if (auto* table = dynamic_cast<TClientDataSet*>(component))
      if (table->Active()) table->CheckBrowseMode();
}

bool TForm::CloseRequested() {
  // The main window stays on the screen until the shutdown hides it.
  if (Application && Application->MainForm() == this) {
    try {
      PostPendingEdits();
    } catch (const std::exception& error) {
      // The first refusal is the user's chance to mend the row; a second
      // close means the row may go. A row the server never got is nothing
      // to mend: the table keeps it in a file at its close and says where,
      // so the window closes at once.
      if (!postRefusedAtClose_ && !dynamic_cast<const EServerError*>(&error)) {
        postRefusedAtClose_ = true;
        Application->ShowException(error);
        return false;
      }
    }
    postRefusedAtClose_ = false;
    Application->Terminate();
    return false;
  }
  return true;
}

void TForm::Show() {
  if (!window_->isVisible()) {
    PlaceWindow();
    window_->show();
  }
  window_->activateWindow();
  if (!window_->focusWidget()) SelectFirst();
}

void TForm::ShowMaximized() {
  if (!window_->isVisible()) PlaceWindow();
  window_->showMaximized();
  window_->activateWindow();
  if (!window_->focusWidget()) SelectFirst();
}

void TForm::ShowMinimized(bool activate) {
  if (!window_->isVisible()) PlaceWindow();
  window_->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
  window_->showMinimized();
  if (!window_->focusWidget()) SelectFirst();
}

void TForm::Hide() { window_->hide(); }

bool TForm::Visible() const { return window_->isVisible(); }

}  // namespace cadastro
