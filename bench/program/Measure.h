// Small measuring helpers shared by the whole-program benchmark's driver and
// the window it starts: a clock that means the same in every process, the
// process's peak memory, and the median of a set of runs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <time.h>
#include <vector>

namespace bench {

// CLOCK_MONOTONIC is one clock for the whole machine, so a time taken in the
// driver before it starts a process and one taken inside that process can be
// subtracted.
inline int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

inline double MsBetween(int64_t from, int64_t to) { return static_cast<double>(to - from) / 1e6; }

// The resident-set high-water mark (VmHWM) in kilobytes of the process whose
// status file is given, by default this process; -1 when it cannot be read.
inline long PeakMemoryKb(const std::string& statusFile = "/proc/self/status") {
  std::ifstream status(statusFile);
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// The resident memory now (VmRSS) in KiB, -1 when unknown.
inline long HeldMemoryKb(const std::string& statusFile = "/proc/self/status") {
  std::ifstream status(statusFile);
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// The median; NaN-free input assumed. 0 for no values.
inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One figure for the driver, on standard output: "@ <name> <value>".
inline void Report(const std::string& name, double value) {
  std::printf("@ %s %.6f\n", name.c_str(), value);
  std::fflush(stdout);
}
inline void ReportTime(const std::string& name, int64_t ns) {
  std::printf("@ %s %lld\n", name.c_str(), static_cast<long long>(ns));
  std::fflush(stdout);
}

}  // namespace bench
