// Starting the processes the benchmark times: in a folder of their own, with
// standard output and error in files there, optionally held to some CPUs.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace outside {

struct SpawnOptions {
  std::string folder;                 // working folder; stdout.txt and stderr.txt go there
  std::vector<std::string> extraEnv;  // "NAME=value", added to this process's environment
  std::vector<int> cpus;              // empty: every CPU
};

// Starts `args` (args[0] looked up in PATH when it has no slash). Sets
// `spawnedNs` to the time just before the start. THROWS std::runtime_error.
pid_t Spawn(const std::vector<std::string>& args, const SpawnOptions& options, int64_t& spawnedNs);

struct Ended {
  int status = -1;        // exit status, -1 when ended by a signal
  long peakMemoryKb = 0;  // the process's largest resident set (ru_maxrss)
};
// Reaps a started process (waiting for it to end).
Ended Reap(pid_t pid);

// Starts `args`, waits for its end and returns the milliseconds between.
// THROWS std::runtime_error when it fails.
double TimeProcess(const std::vector<std::string>& args, const SpawnOptions& options);

}  // namespace outside
