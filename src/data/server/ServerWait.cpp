#include "ServerWait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>

namespace cadastro {
namespace {

// A call shorter than this never runs the hook: the program's other work
// runs in between its own calls only when the server is slow to answer.
constexpr std::chrono::milliseconds kQuietWait{250};
constexpr std::chrono::milliseconds kSlice{50};

struct Hook {
  std::mutex mutex;
  std::function<void()> run;
  std::thread::id thread;
};

Hook& TheHook() {
  static Hook hook;
  return hook;
}

// The hook, when this thread set it; a call made from inside the hook (a
// second wait while the first goes on) runs none.
thread_local bool inHook = false;

void RunHook(ServerClock::time_point started) {
  if (inHook || ServerClock::now() - started < kQuietWait) return;
  std::function<void()> run;
  {
    Hook& hook = TheHook();
    const std::lock_guard<std::mutex> lock(hook.mutex);
    if (hook.thread != std::this_thread::get_id()) return;
    run = hook.run;
  }
  if (!run) return;
  inHook = true;
  struct Leave {
    ~Leave() { inHook = false; }
  } leave;
  run();
}

int SliceMs(ServerClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ServerClock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, kSlice.count()));
}

}  // namespace

void SetServerWaitHook(std::function<void()> hook) {
  Hook& the = TheHook();
  const std::lock_guard<std::mutex> lock(the.mutex);
  the.run = std::move(hook);
  the.thread = std::this_thread::get_id();
}

bool WaitForServerSocket(int fd, short events, ServerClock::time_point deadline) {
  const ServerClock::time_point started = ServerClock::now();
  for (;;) {
    pollfd watched{fd, events, 0};
    const int ready = poll(&watched, 1, SliceMs(deadline));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // the next read or write says what is wrong
    if (ServerClock::now() >= deadline) return false;
    RunHook(started);
  }
}

bool WaitForServerWork(const std::function<bool(std::chrono::milliseconds)>& waitDone,
                       ServerClock::time_point deadline) {
  const ServerClock::time_point started = ServerClock::now();
  while (!waitDone(std::chrono::milliseconds(SliceMs(deadline)))) {
    if (ServerClock::now() >= deadline) return false;
    RunHook(started);
  }
  return true;
}

}  // namespace cadastro
