// Limits a test puts on its own process, as taskset, a container's CPU set
// or a user's limit on processes put them on the program: the CPUs the
// calling thread may run on, and no thread start at all.
#pragma once

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace test {

// The CPUs the calling thread may run on now.
inline std::vector<int> OwnCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  return cpus;
}

// For its lifetime, the calling thread (and every thread it starts) runs
// only on the first `count` of the CPUs it had.
class OnlyCpus {
 public:
  explicit OnlyCpus(size_t count) {
    CPU_ZERO(&before_);
    if (sched_getaffinity(0, sizeof before_, &before_) != 0) return;
    const std::vector<int> own = OwnCpus();
    if (own.size() < count) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (size_t i = 0; i < count; ++i) CPU_SET(own[i], &set);
    set_ = sched_setaffinity(0, sizeof set, &set) == 0;
  }
  ~OnlyCpus() {
    if (set_) (void)sched_setaffinity(0, sizeof before_, &before_);
  }
  OnlyCpus(const OnlyCpus&) = delete;
  OnlyCpus& operator=(const OnlyCpus&) = delete;

  // False when the process has fewer CPUs than asked for, or may not set them.
  bool set() const { return set_; }

 private:
  cpu_set_t before_;
  bool set_ = false;
};

// Makes every later thread start of this process fail, as a user's limit on
// processes (RLIMIT_NPROC) does once it is reached. The superuser is exempt
// from that limit, so a process running as root becomes the unprivileged
// user "nobody" first. For a child process that ends with the test: it
// cannot be undone. False when it cannot be done here.
inline bool NoMoreThreads() {
  const rlimit one{1, 1};
  if (setrlimit(RLIMIT_NPROC, &one) != 0) return false;
  if (geteuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)) return false;
  try {
    std::thread([] {}).join();
    return false;
  } catch (const std::system_error&) {
    return true;
  }
}

}  // namespace test
