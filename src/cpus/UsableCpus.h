// The number of CPUs the calling thread may run on, which is what bulk work
// splits by: fewer than the machine has under taskset or in a container
// given a CPU set, where more threads than that would only queue. Header
// only, so that the engine and the data layer count one way without a link
// between them.
#pragma once

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <thread>

namespace cpus {

// At least 1. The set can change from one call to the next (taskset from
// outside), so work asks once and splits by that answer.
inline size_t UsableCpus() {
  // A mask large enough for the kernel's CPU numbers: a machine with more
  // than cpu_set_t's 1024 makes the call fail with EINVAL until it is.
  for (size_t cpus = CPU_SETSIZE; cpus <= (size_t{1} << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (!set) break;
    const size_t bytes = CPU_ALLOC_SIZE(cpus);
    const bool read = sched_getaffinity(0, bytes, set) == 0;
    const int count = read ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (read) return static_cast<size_t>(std::max(1, count));
    if (errno != EINVAL) break;
  }
  return std::max<size_t>(1, std::thread::hardware_concurrency());
}

}  // namespace cpus
