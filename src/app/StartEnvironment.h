// What the program's start tells it before the platform starts: whether
// there is a desktop to open the window on, and whether the desktop entry
// (the menu) started it.
#pragma once

#include <string>

namespace cadastro {

// The argument the desktop entry's command line passes. A program started
// from the menu has no terminal to show the console error report in.
constexpr const char kDesktopEntryArgument[] = "--from-desktop";

// Why the window cannot open, for a person to read; empty when it can. The
// window needs X11 or Wayland unless QT_QPA_PLATFORM names a platform that
// draws elsewhere (offscreen, vnc, ...).
std::string MissingDisplayReason();

// Whether the desktop entry started the program: kDesktopEntryArgument is
// among the program's arguments.
bool StartedFromDesktopEntry(int argc, char** argv);

}  // namespace cadastro
