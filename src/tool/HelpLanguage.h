// The words that the command-line library adds to the help ("Usage:",
// "Options:", the help option's own line, ...), in the messages' language.
#pragma once

#include <CLI/CLI.hpp>

#include <vector>

namespace cadastro {

// The names the help gives values and arguments (FILE, COLUMN, NAME ...),
// in English: each is a message of its own.
const std::vector<const char*>& ValueNames();

// Call once the program's options and commands are all defined: it reaches
// every command. The texts the tool gives the library itself are translated
// where they are given.
void TranslateHelp(CLI::App& app);

}  // namespace cadastro
