// MAINICON: the program's icon, shown by the register window, its task-bar
// entry and the program's message boxes.
#pragma once

#include <QIcon>

namespace cadastro {

// The icon at every size it is drawn in. Never null.
QIcon MainIcon();

}  // namespace cadastro
