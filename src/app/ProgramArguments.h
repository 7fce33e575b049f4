// The program's command line. --server CONNINFO (or --server=CONNINFO) opens
// the register on a PostgreSQL server instead of cadastro.xml; --from-desktop
// tells the program that the desktop entry started it; --help (or -h) asks
// for the usage. Any other argument is a wrong usage. Without arguments the
// program opens the window on cadastro.xml, as it always did.
#pragma once

#include <string>

namespace cadastro {

// The argument the desktop entry's command line passes. A program started
// from the menu has no terminal to show the console error report in.
constexpr const char kDesktopEntryArgument[] = "--from-desktop";

struct ProgramArguments {
  enum class Request { OpenWindow, ShowUsage, WrongUsage };
  Request request = Request::OpenWindow;
  // The connection string given with --server; empty: the data file.
  std::string server;
  bool fromDesktopEntry = false;
  // For a wrong usage, the first fault: a message (in English, %1 the
  // argument at fault) for Tr(), and that argument.
  const char* fault = nullptr;
  std::string faultyArgument;
};

// Reads argv[1 .. argc-1]. Every argument is read: a wrong one anywhere
// makes the request WrongUsage, even beside --help.
ProgramArguments ReadProgramArguments(int argc, char** argv);

}  // namespace cadastro
