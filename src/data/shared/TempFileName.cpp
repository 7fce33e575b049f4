#include "TempFileName.h"

#include <sys/random.h>

#include <cstdlib>
#include <ctime>

namespace cadastro {
namespace {

const char* const kMark = ".tmp-";

// The decimal number that fills [begin, end) of `text`, or -1 when that
// part is empty, holds anything but digits or has a leading zero.
long long Decimal(const std::string& text, size_t begin, size_t end) {
  if (begin >= end || end - begin > 18) return -1;
  if (text[begin] == '0' && end - begin > 1) return -1;
  long long value = 0;
  for (size_t i = begin; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::string TempFileName(const std::string& base, pid_t pid, unsigned number) {
  return "." + base + kMark + std::to_string(pid) + "-" + std::to_string(number);
}

unsigned RandomNameNumber() {
  unsigned number = 0;
  if (getrandom(&number, sizeof number, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof number)) return number;
  // No random source yet (early at boot): the clock's nanoseconds still
  // differ from one attempt to the next.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<unsigned>(now.tv_nsec) ^ (static_cast<unsigned>(now.tv_sec) << 20);
}

pid_t TempFileOwner(const std::string& base, const std::string& name) {
  const std::string head = "." + base + kMark;
  if (name.size() <= head.size() || name.compare(0, head.size(), head) != 0) return -1;
  const size_t dash = name.find('-', head.size());
  if (dash == std::string::npos) return -1;
  const long long pid = Decimal(name, head.size(), dash);
  if (pid <= 0 || static_cast<long long>(static_cast<pid_t>(pid)) != pid) return -1;
  if (Decimal(name, dash + 1, name.size()) < 0) return -1;
  return static_cast<pid_t>(pid);
}

}  // namespace cadastro
