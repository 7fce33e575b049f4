// ServerOutboxLock: the lock two windows and cadastro-tool take on a desk's
// outbox of a server register while they read or change it. The wait for it
// is bounded: an attempt every few milliseconds for up to 10 s, the caller
// told after the first second that another program holds it, then a refusal
// that names the lock file.
#pragma once

#include <functional>
#include <string>

#include "OwnedFile.h"

namespace cadastro {

class ServerOutboxLock {
 public:
  // Takes the lock on `path` (created mode 0600 when missing, refused
  // unless it is the user's own regular file). `waiting` is called once,
  // when the lock is still held by another program after a second.
  // THROWS EDatabaseError when the lock file cannot be used or the lock is
  // still held after 10 s.
  explicit ServerOutboxLock(const std::string& path, const std::function<void()>& waiting = {});
  ~ServerOutboxLock();
  ServerOutboxLock(const ServerOutboxLock&) = delete;
  ServerOutboxLock& operator=(const ServerOutboxLock&) = delete;

 private:
  OwnedFile file_;
};

}  // namespace cadastro
