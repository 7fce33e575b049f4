// The program's lifecycle around the application object. A command line that
// asks for the usage, or is wrong, is answered with the usage (exit status 0
// or 2) before anything else happens. Otherwise the platform is
// started, `body` creates the window and runs the message loop, then the
// shutdown destroys the window (which makes the client table write its
// file). The process then ends at once, its output flushed, leaving its
// memory and connections to the kernel; only when it still owns the
// clipboard (or in a build checked for leaks) is the platform taken down
// and the table engine unloaded last. An error that escapes the
// start-up or the shutdown is written as the console error report and makes
// the exit status 1; otherwise it is 0. A register saved into a new file
// beside its data file is reported in the error box as well, and so is every
// such error when the desktop entry started the program. Without a desktop
// to show the window on, the program says so on standard error and returns 1
// before the platform starts.
#pragma once

#include <functional>

namespace cadastro {

class TApplication;

// Returns the exit status.
int RunProgram(int argc, char** argv, const std::function<void(TApplication&)>& body);

}  // namespace cadastro
