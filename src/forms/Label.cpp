#include "Label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

namespace cadastro {

// Re-sizes the label when the font it inherits changes (as when it is put on
// its window).
class TLabel::LabelWidget : public QLabel {
 public:
  explicit LabelWidget(TLabel* owner) : owner_(owner) {}

 protected:
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) owner_->PlaceWidget();
  }

 private:
  TLabel* owner_;
};

TLabel::TLabel(TComponent* owner) : TControl(owner) {
  label_ = new LabelWidget(this);
  label_->setTextFormat(Qt::PlainText);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label_->setContentsMargins(0, 0, 0, 0);
  label_->setFocusPolicy(Qt::NoFocus);
  label_->setAutoFillBackground(true);
  SetWidget(label_);
}

void TLabel::SetCaption(const std::string& caption) {
  caption_ = caption;
  label_->setText(QString::fromStdString(caption));
  PlaceWidget();
}

void TLabel::SetAutoSize(bool on) {
  autoSize_ = on;
  PlaceWidget();
}

void TLabel::SetTransparent(bool on) {
  transparent_ = on;
  label_->setAutoFillBackground(!on);
}

void TLabel::PlaceWidget() {
  if (!label_) return;  // called by SetWidget before the label is known
  QRect r = ScaledBounds();
  if (autoSize_) {
    const QFontMetrics fm(label_->font());
    r.setSize(QSize(fm.horizontalAdvance(label_->text()), fm.height()));
  }
  label_->setGeometry(r);
}

}  // namespace cadastro
