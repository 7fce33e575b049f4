#include "FreedMemory.h"

#include <atomic>
#include <system_error>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ds {

void GiveBackFreedMemory() {
#if defined(__GLIBC__)
  static std::atomic<bool> running{false};
  if (running.exchange(true)) return;
  try {
    std::thread([] {
      malloc_trim(0);
      running = false;
    }).detach();
  } catch (const std::system_error&) {
    running = false;  // no thread to spare: the memory stays in the heap
  }
#endif
}

}  // namespace ds
