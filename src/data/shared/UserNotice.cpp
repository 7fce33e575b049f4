/*
 * Sends each notice to standard error first, then to one process-wide listener guarded by a mutex.
 */
#include "UserNotice.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace cadastro {
namespace {

std::mutex& ListenerLock() {
  static std::mutex lock;
  return lock;
}

std::function<void(const std::string&)>& Listener() {
  static std::function<void(const std::string&)> listener;
  return listener;
}

}  // namespace

void TellUser(const std::string& notice) {
  std::fprintf(stderr, "%s\n", notice.c_str());
  const std::lock_guard<std::mutex> held(ListenerLock());
  // Runs under the lock, which is not recursive: a listener must not call TellUser or
  // SetUserNoticeListener.
  if (Listener()) Listener()(notice);
}

void SetUserNoticeListener(std::function<void(const std::string&)> listener) {
  const std::lock_guard<std::mutex> held(ListenerLock());
  Listener() = std::move(listener);
}

}  // namespace cadastro
