// TDBNavigator: the data-aware bar of ten buttons that moves through a client
// table and adds, changes, posts, cancels, deletes and refreshes its rows.
// It reaches the table only through its data source and re-evaluates which
// buttons are enabled on every change the data source relays.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "Control.h"

namespace cadastro {

class TDataSource;
class TNavigatorButton;

// The buttons, left to right.
enum TNavigateBtn {
  nbFirst,
  nbPrior,
  nbNext,
  nbLast,
  nbInsert,
  nbDelete,
  nbEdit,
  nbPost,
  nbCancel,
  nbRefresh
};
constexpr int kNavigateBtnCount = 10;

class TDBNavigator : public TControl {
 public:
  // Hold-to-repeat of Prior and Next: the first repetition this long after
  // the press, then one every interval while the pointer stays on the button.
  static constexpr int kRepeatDelayMs = 400;
  static constexpr int kRepeatIntervalMs = 100;
  // Smallest size a button is given, in pixels.
  static constexpr int kMinButtonWidth = 20;
  static constexpr int kMinButtonHeight = 18;

  explicit TDBNavigator(TComponent* owner);
  ~TDBNavigator() override;
  const char* ClassName() const override { return "TDBNavigator"; }

  TDataSource* DataSource() const;
  // Binds the navigator to `source` (null unbinds) and re-evaluates the
  // buttons at once.
  void SetDataSource(TDataSource* source);

  // Whether the delete button asks the delete confirmation first. On by default.
  bool ConfirmDelete() const { return confirmDelete_; }
  void SetConfirmDelete(bool on) { confirmDelete_ = on; }

  // Whether the button can be used now (false for every button while the
  // table is not open or the navigator is disabled).
  bool ButtonEnabled(TNavigateBtn button) const;
  // The button's widget, owned by the navigator (for tests and layout checks).
  QWidget* Button(TNavigateBtn button) const;
  // The button's standard hint text ("First record", ...). It is never shown
  // as a tooltip; it is the button's accessible name.
  static std::string Hint(TNavigateBtn button);

  // Runs the button's command as a click does: the delete confirmation first
  // for nbDelete (when ConfirmDelete is on), then the table's row command
  // (for nbDelete, on the row that was current when the question was asked).
  // Does nothing for a disabled button. Errors are shown by the application's
  // error display and end the command only.
  void BtnClick(TNavigateBtn button);

  // Changes the hold-to-repeat timing (tests run it faster).
  void SetRepeatTiming(int delayMs, int intervalMs);
  int RepeatDelay() const { return repeatDelayMs_; }
  int RepeatInterval() const { return repeatIntervalMs_; }

  void Notification(TComponent* component, bool removing) override;

 protected:
  // Keeps the minimum size per button and rounds the width down to a
  // multiple of the button count, so the buttons share it evenly.
  void PlaceWidget() override;

 private:
  class Link;
  friend class Link;

  // Enables each button by the table's state, flags and modifiability.
  void UpdateButtons();
  // The table row command behind `button`; may throw.
  void RunCommand(TNavigateBtn button);

  std::unique_ptr<Link> link_;
  std::array<TNavigatorButton*, kNavigateBtnCount> buttons_{};
  bool confirmDelete_ = true;
  int repeatDelayMs_ = kRepeatDelayMs;
  int repeatIntervalMs_ = kRepeatIntervalMs;
};

}  // namespace cadastro
