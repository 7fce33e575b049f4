// UserNotice: what the data layer has to tell the user beside a result that
// went on, such as a register put back from its journal at a start or a
// journal set aside. Each notice goes to standard error, where the tool's
// user reads it; a program with a window listens as well, since a user who
// started it from the desktop menu has no terminal to read.
#pragma once

#include <functional>
#include <string>

namespace cadastro {

// Writes `notice` (sentences, no line end) to standard error and hands it
// to the listener, if one is set.
void TellUser(const std::string& notice);

// The one listener of the process (empty: none). It is called on the thread
// that tells, in the middle of the data layer's work (a lock may be held):
// it keeps the notice for later rather than waiting for the user there.
void SetUserNoticeListener(std::function<void(const std::string&)> listener);

}  // namespace cadastro
