// What the program's start tells it before the platform starts: whether
// there is a desktop to open the window on.
#pragma once

#include <string>

namespace cadastro {

// Why the window cannot open, for a person to read; empty when it can. The
// window needs X11 or Wayland unless QT_QPA_PLATFORM names a platform that
// draws elsewhere (offscreen, vnc, ...).
std::string MissingDisplayReason();

}  // namespace cadastro
