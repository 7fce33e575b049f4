// The fold runs at a lower priority than the thread that started it, so a
// program with few CPUs paints its window first and folds in what is left.
#include "BackgroundFold.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#endif

namespace ds {
namespace {

// How much nicer than its starter the fold runs.
constexpr int kFoldNiceness = 10;

// Lowers the calling thread's priority below the one it was started with
// (a new thread has its starter's nice value), which may already be nice;
// the threads it starts inherit the result.
void YieldToTheCaller() {
#if defined(__linux__)
  const id_t self = static_cast<id_t>(syscall(SYS_gettid));
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, self);
  if (nice == -1 && errno != 0) return;
  (void)setpriority(PRIO_PROCESS, self, std::min(19, nice + kFoldNiceness));
#endif
}

}  // namespace

void BackgroundFold::start(const TableData& data, int column) {
  column_ = column;
  result_ = std::async(std::launch::async, [&data, column] {
    YieldToTheCaller();
    auto folded = std::make_unique<FoldedColumn>(column);
    folded->extend(data);
    return folded;
  });
}

std::unique_ptr<FoldedColumn> BackgroundFold::take() noexcept {
  if (!result_.valid()) return nullptr;
  try {
    return result_.get();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace ds
