// Starting helper threads for a piece of bulk work as far as the system lets
// them start: a thread that cannot be had (the process's or the user's limit
// on threads, no memory for its stack) is no failure, as the caller does the
// work the missing threads would have done.
#pragma once

#include <cstddef>
#include <thread>
#include <vector>

namespace cpus {

// Appends up to `count` threads to `threads`, the i-th of them (from 0)
// running body(i), and stops at the first one that cannot be started.
// Returns how many started; the caller joins them.
template <typename Body>
size_t StartThreads(std::vector<std::thread>& threads, size_t count, const Body& body) noexcept {
  try {
    threads.reserve(threads.size() + count);
  } catch (...) {
    return 0;
  }
  size_t started = 0;
  for (; started < count; ++started) {
    try {
      threads.emplace_back(body, started);
    } catch (...) {
      break;
    }
  }
  return started;
}

}  // namespace cpus
