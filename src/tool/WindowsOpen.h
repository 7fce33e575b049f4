// WindowsOpen: the Cadastro windows that may have a register open. A window
// reads cadastro.xml in the folder it was started from and keeps what it
// read until it closes, so a running cadastro process whose working folder
// holds the register may save its own changes onto it later.
#pragma once

#include <string>
#include <vector>

namespace cadastro {

// The process ids of the windows that may have `fileName` open: those whose
// working folder's cadastro.xml is this file (links followed), and those
// whose folder cannot be looked at (another user's).
std::vector<int> WindowsThatMayHaveOpen(const std::string& fileName);

}  // namespace cadastro
