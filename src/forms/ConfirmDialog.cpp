// The delete confirmation. It is laid out by hand rather than as a
// QMessageBox: a message box orders its buttons by the desktop's convention
// (some put Cancel first), while this question always reads "OK", "Cancel".
#include "ConfirmDialog.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

namespace cadastro {

namespace {

class TConfirmDialog : public QDialog {
 public:
  explicit TConfirmDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("ConfirmDialog");
    setWindowTitle("Confirm");
    setWindowModality(Qt::ApplicationModal);
    setSizeGripEnabled(false);

    auto* icon = new QLabel(this);
    icon->setObjectName("icon");
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this)
                        .pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* text = new QLabel("Delete record?", this);
    text->setObjectName("text");
    text->setTextFormat(Qt::PlainText);

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("ok");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancel");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* message = new QHBoxLayout;
    message->addWidget(icon);
    message->addSpacing(12);
    message->addWidget(text, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(message);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    ok->setFocus(Qt::OtherFocusReason);
  }

  // Centres the dialog on the screen of the window it belongs to (the primary
  // screen when there is none). Placing it explicitly also stops QDialog from
  // centring it over its parent window instead.
  void CentreOnScreen() {
    centred_ = true;
    adjustSize();
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft());
  }

 protected:
  // The frame the window system puts around the dialog is known only some
  // time after the dialog is shown (once the window manager has framed it,
  // which it reports with a move); centring again then centres the whole
  // frame, once.
  bool event(QEvent* event) override {
    const bool handled = QDialog::event(event);
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Move:
      case QEvent::Resize:
        if (centred_ && !frameCentred_ && isVisible() && windowHandle() &&
            !windowHandle()->frameMargins().isNull()) {
          frameCentred_ = true;
          CentreOnScreen();
        }
        break;
      default:
        break;
    }
    return handled;
  }

 private:
  bool centred_ = false;
  bool frameCentred_ = false;
};

}  // namespace

bool ConfirmDelete() {
  // Owned by the active window, so the window system keeps it above that
  // window; the modality makes every other window ignore input meanwhile.
  TConfirmDialog dialog(QApplication::activeWindow());
  dialog.CentreOnScreen();
  // Esc and closing the dialog both end in reject(); so does a dialog ended
  // without an answer. Only OK (click or Enter) accepts.
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace cadastro
