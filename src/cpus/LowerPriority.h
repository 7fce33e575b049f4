// Lowering the calling thread's priority, for background work that should
// take only the CPU time the work in front leaves idle: on a machine of
// few CPUs it then waits for the work the user is waiting for instead of
// sharing the CPUs with it.
#pragma once

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#endif

namespace cpus {

// Makes the calling thread `steps` nicer than it is (which may be nice
// already), up to the lowest priority; the threads it starts afterwards
// inherit the result. A hint only: nothing here fails.
inline void LowerThisThreadsPriority(int steps) {
#if defined(__linux__)
  const auto self = static_cast<id_t>(syscall(SYS_gettid));
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, self);
  if (nice == -1 && errno != 0) return;
  (void)setpriority(PRIO_PROCESS, self, std::min(19, nice + steps));
#else
  (void)steps;
#endif
}

}  // namespace cpus
