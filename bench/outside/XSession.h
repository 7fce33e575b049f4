// A screen of the benchmark's own: Xvfb on a free display (it picks the
// number itself) with openbox managing its windows, as a user's desktop
// would. Alt+F4 reaches a window only through a window manager.
#pragma once

#include <sys/types.h>

#include <string>

namespace outside {

class XSession {
 public:
  // Starts both and waits until the window manager owns the screen.
  // THROWS std::runtime_error when either does not start.
  explicit XSession(const std::string& logFolder);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  const std::string& Display() const { return display_; }

 private:
  pid_t server_ = -1;
  pid_t windowManager_ = -1;
  std::string display_;
};

}  // namespace outside
