// Answering the modal dialogs the grid opens (the delete confirmation, the
// error box) from a timer, keeping what they showed.
#pragma once

#include <QString>
#include <memory>

namespace cadastro::test {

enum class GridAnswer { Accept, Reject };

struct GridDialog {
  int shown = 0;    // how many dialogs came up while armed
  QString title;    // of the last one
  QString text;     // its labels' texts joined by "\n"
};

// Answers every modal dialog that comes up while the returned record is
// alive: Accept presses Enter (the default button), Reject presses Esc.
std::shared_ptr<GridDialog> AnswerModals(GridAnswer answer);

}  // namespace cadastro::test
