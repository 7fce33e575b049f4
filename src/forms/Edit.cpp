#include "Edit.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QLineEdit>

#include "ExceptionGuard.h"

namespace cadastro {

class TEdit::EditWidget : public QLineEdit {
 public:
  explicit EditWidget(TEdit* owner) : owner_(owner) {}

 protected:
  void focusInEvent(QFocusEvent* event) override {
    const bool hadSelection = hasSelectedText();
    QLineEdit::focusInEvent(event);
    // A click places the caret where it lands; any other way in (Tab, the
    // window becoming active) selects the whole text, so that typing replaces
    // it. Closing a context menu is no way in. Without AutoSelect, nothing is
    // selected on the way in (the line edit itself would on Tab).
    // Coming back from a modal box (an error, a question) is no way in
    // either: the box only borrowed the focus, and the text stays selected
    // as it was.
    const Qt::FocusReason reason = event->reason();
    const bool back = leftForModal_ && reason == Qt::ActiveWindowFocusReason;
    leftForModal_ = false;
    if (back) return;
    if (owner_->autoSelect_ && reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason)
      selectAll();
    else if (!owner_->autoSelect_ && !hadSelection)
      deselect();
  }

  void focusOutEvent(QFocusEvent* event) override {
    // The box is registered as modal when it is shown, before it takes the
    // focus away.
    leftForModal_ = QApplication::activeModalWidget() != nullptr && QApplication::activeModalWidget() != window();
    QLineEdit::focusOutEvent(event);
  }

  void changeEvent(QEvent* event) override {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) owner_->PlaceWidget();
  }

 private:
  TEdit* owner_;
  bool leftForModal_ = false;
};

TEdit::TEdit(TComponent* owner) : TControl(owner) {
  edit_ = new EditWidget(this);
  edit_->setFocusPolicy(Qt::StrongFocus);
  SetTabStop(true);
  // textEdited is the user's change only: setText() does not emit it.
  QObject::connect(edit_, &QLineEdit::textEdited, [this] { Changed(); });
  SetWidget(edit_);
}

std::string TEdit::Text() const { return edit_->text().toStdString(); }

void TEdit::SetText(const std::string& text) { edit_->setText(QString::fromStdString(text)); }

void TEdit::SetAutoSize(bool on) {
  autoSize_ = on;
  PlaceWidget();
}

void TEdit::SetMaxLength(int length) {
  maxLength_ = length;
  edit_->setMaxLength(length > 0 ? length : 32767);
}

void TEdit::Changed() {
  if (IsLoading() || !onChange_) return;
  Guarded([this] { onChange_(this); });
}

void TEdit::PlaceWidget() {
  if (!edit_) return;  // called by SetWidget before the box is known
  QRect r = ScaledBounds();
  if (autoSize_) r.setHeight(QFontMetrics(edit_->font()).height() + 8 * kBorderHeight);
  edit_->setGeometry(r);
}

}  // namespace cadastro
