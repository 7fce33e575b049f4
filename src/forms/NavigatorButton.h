// TNavigatorButton: one button of the navigator bar. A raised, custom-painted
// button that never takes the keyboard focus and shows its glyph greyed while
// disabled. Its command runs when the left mouse button, pressed on it, is
// released over it; with hold-to-repeat on, it also runs while the button is
// held down.
#pragma once

#include <QAbstractButton>
#include <QTimer>
#include <functional>

#include "DBNavigator.h"

namespace cadastro {

class TNavigatorButton : public QAbstractButton {
 public:
  TNavigatorButton(TNavigateBtn kind, QWidget* parent);

  TNavigateBtn Kind() const { return kind_; }

  // The command run on a click and on every repetition.
  void SetCommand(std::function<void()> command) { command_ = std::move(command); }

  // Hold-to-repeat: the command runs `delayMs` after the press, then every
  // `intervalMs` while the pointer stays on the pressed button; the release
  // over the button runs it once more, as for any click.
  void SetRepeat(bool on) { repeat_ = on; }
  bool Repeat() const { return repeat_; }
  void SetRepeatTiming(int delayMs, int intervalMs);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void StartRepeat();
  void RepeatTick();
  void RunCommand();

  TNavigateBtn kind_;
  std::function<void()> command_;
  bool repeat_ = false;
  int delayMs_ = TDBNavigator::kRepeatDelayMs;
  int intervalMs_ = TDBNavigator::kRepeatIntervalMs;
  QTimer repeatTimer_;
};

}  // namespace cadastro
