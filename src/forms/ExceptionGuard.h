// Errors raised while the window handles an input (a key, a click, a change of
// the search box) end that action only: they are handed to the application's
// error display and the window carries on. Qt event handlers must not let an
// exception escape, so every handler that runs a command goes through Guarded.
#pragma once

#include <exception>
#include <utility>

namespace cadastro {

// Shows the error as the application's error display does: nothing for
// EAbort, the error box for everything else. Implemented with TApplication.
void ShowException(const std::exception& error);

template <class Action>
void Guarded(Action&& action) {
  try {
    std::forward<Action>(action)();
  } catch (const std::exception& error) {
    ShowException(error);
  }
}

}  // namespace cadastro
