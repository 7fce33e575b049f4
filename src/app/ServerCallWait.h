// ServerCallWait: what the window does while a call to the server waits
// (ServerWait.h): it paints and takes the window system's own events, but
// none of the user's input, so that no command acts on the table in the
// middle of a call. Qt holds a close asked for from the window's frame with
// the input (on X11 it comes as one), so the window closes once the call
// has ended. Installed for the program's run, on the window's thread.
#pragma once

namespace cadastro {

class ServerCallWait {
 public:
  ServerCallWait();
  ~ServerCallWait();
  ServerCallWait(const ServerCallWait&) = delete;
  ServerCallWait& operator=(const ServerCallWait&) = delete;
};

}  // namespace cadastro
