// The window's reading of its register without the window: the data file
// read under its lock (mapped when large), stamped with its hash and loaded
// into a fresh engine table, as the program's start does, timed against
// pugixml's bare parse of the same file in the same process, one after the
// other in each round so that both meet the same load of the machine. Run
// it under `taskset -c 0,1` for the start held to two CPUs.
//
//   register_load_bench FILE [ROUNDS]     default 9 rounds
//
// Prints the median and range of each, in milliseconds, and of the ratio
// round by round; and the CPU time the load took on all its threads, which
// a machine shared with other work changes less than the time it takes.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "EngineTable.h"
#include "FileSystem.h"
#include "RegisterFile.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Spread {
  double median, lowest, highest;
};

Spread SpreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

void Print(const char* what, const std::vector<double>& values, const char* unit) {
  const Spread s = SpreadOf(values);
  std::printf("%-34s %8.3g%s (%.3g–%.3g)\n", what, s.median, unit, s.lowest, s.highest);
}

// The CPU time of the whole process so far, every thread's, in ms.
double CpuMilliseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: register_load_bench FILE [ROUNDS]\n");
    return 2;
  }
  const std::string file = argv[1];
  const int rounds = argc == 3 ? std::max(1, std::atoi(argv[2])) : 9;
  std::vector<double> loads, parses, ratios, cpu;
  for (int round = 0; round < rounds; ++round) {
    Clock::time_point start = Clock::now();
    {
      pugi::xml_document document;
      if (!document.load_file(file.c_str())) {
        std::fprintf(stderr, "register_load_bench: pugixml cannot parse %s\n", file.c_str());
        return 1;
      }
    }
    parses.push_back(MillisecondsSince(start));
    std::unique_ptr<cadastro::EngineTable> table;
    const double cpuBefore = CpuMilliseconds();
    start = Clock::now();
    const cadastro::RegisterLoad loaded = cadastro::LoadRegisterFile(cadastro::FileSystem::Posix(), file, table);
    loads.push_back(MillisecondsSince(start));
    cpu.push_back(CpuMilliseconds() - cpuBefore);
    if (loaded.found != cadastro::RegisterLoad::Found::kLoaded) {
      std::fprintf(stderr, "register_load_bench: %s holds no register\n", file.c_str());
      return 1;
    }
    ratios.push_back(loads.back() / parses.back());
    // The table goes with its background fold before the next round.
    table.reset();
  }
  std::printf("%s, %d rounds\n", file.c_str(), rounds);
  Print("the register's load, ms", loads, "");
  Print("pugixml's bare parse, ms", parses, "");
  Print("load / parse, round by round", ratios, "x");
  Print("the load's CPU time, ms", cpu, "");
  return 0;
}
