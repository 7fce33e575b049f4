// Messages the tool passes on from the code it stands on, in the messages'
// language: the data layer's (the window's own messages about the register
// file and the engine, which the window shows in English) and the
// command-line library's (a missing value, an unexpected argument). Each is
// matched against the English forms those write, its values taken out, and
// put into the translated form. A message of no known form is passed on
// unchanged, and in English every message comes out byte for byte as it came
// in.
#pragma once

#include <string>

namespace cadastro {

// A message of the data layer or the engine (an exception's text).
std::string PassedOnDataMessage(const std::string& english);

// A message of the command-line library about a wrong usage.
std::string PassedOnUsageMessage(const std::string& english);

}  // namespace cadastro
