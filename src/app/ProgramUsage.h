// What `cadastro --help` prints, and what a wrong usage prints before it, in
// the language of the locale (the tool's catalogue holds these messages too).
// Neither starts the platform: no window opens, and no desktop is needed.
#pragma once

#include <ostream>

#include "ProgramArguments.h"

namespace cadastro {

// The usage: what the program does, its options and its exit statuses.
void WriteUsage(std::ostream& out);

// For a request to show the usage or a wrong usage: chooses the messages'
// language, writes the usage on `out` (0 returned), or the fault and then the
// usage on `err` (2 returned).
// REQUIRES: no other thread runs yet (the locale is set for the process).
int AnswerWithUsage(const ProgramArguments& arguments, std::ostream& out, std::ostream& err);

}  // namespace cadastro
