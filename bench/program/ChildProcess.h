// Starts one benchmark process in a folder of its own and collects the
// "@ <name> <value>" figures it prints.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct ChildResult {
  int64_t spawnedNs = 0;  // NowNs() just before the process was started
  int64_t exitedNs = 0;   // NowNs() once the process had ended
  int exitStatus = -1;    // -1: did not exit normally
  std::map<std::string, double> figures;
  std::string output;  // everything else it printed, for error reports

  bool Has(const std::string& name) const { return figures.count(name) != 0; }
  double Get(const std::string& name) const {
    auto it = figures.find(name);
    return it == figures.end() ? 0 : it->second;
  }
};

// Runs `program` with `args` in `folder`, with the environment of this
// process plus `extraEnv` ("NAME=value"). Standard error goes to
// `folder`/stderr.txt.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::string& folder, const std::vector<std::string>& extraEnv);

}  // namespace bench
