// What the environment the program was started in tells it before the
// platform starts: whether there is a desktop to open the window on, and
// whether the desktop entry (the menu) started it.
#pragma once

#include <string>

namespace cadastro {

// The variable the desktop entry's command line sets. A program started from
// the menu has no terminal to show the console error report in.
constexpr const char kDesktopEntryVariable[] = "CADASTRO_FROM_DESKTOP";

// Why the window cannot open, for a person to read; empty when it can. The
// window needs X11 or Wayland unless QT_QPA_PLATFORM names a platform that
// draws elsewhere (offscreen, vnc, ...).
std::string MissingDisplayReason();

// Whether the desktop entry started the program (kDesktopEntryVariable set
// to 1).
bool StartedFromDesktopEntry();

}  // namespace cadastro
