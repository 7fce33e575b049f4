// The fold runs at a lower priority than the thread that started it, so a
// program with few CPUs paints its window first and folds in what is left.
#include "BackgroundFold.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace ds {
namespace {

// Lowers the calling thread's priority; the threads it starts inherit it.
void YieldToTheCaller() {
#if defined(__linux__)
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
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
