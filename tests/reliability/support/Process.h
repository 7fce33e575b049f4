// Running a helper program as a child process for the reliability tests: with
// extra environment, in a given folder, under a file-size limit, as an
// unprivileged user, with a time limit; its standard output, exit status and
// peak memory come back.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace cadastro::test {

struct ProcessOptions {
  std::string folder;                // the child's current directory ("" keeps it)
  std::vector<std::string> env;      // "NAME=value" added to the environment
  long long fileSizeLimit = -1;      // RLIMIT_FSIZE in bytes, -1: none
  long long memoryLimit = -1;        // RLIMIT_AS in bytes, -1: none; not applied
                                     // under AddressSanitizer, which reserves
                                     // terabytes of address space up front
  bool ignoreSigxfsz = false;        // start with SIGXFSZ ignored
  bool unprivileged = false;         // run under setpriv as user and group 65534
  bool defaultSignals = false;       // SIGINT and SIGQUIT back to their default
  int timeoutSeconds = 120;          // then the child is killed
};

struct ProcessResult {
  int exitStatus = -1;   // -1 when it did not exit normally
  int signal = 0;        // the signal that ended it, 0 if none
  bool timedOut = false;
  long maxRssKb = 0;     // peak resident size (the kernel's count)
  std::string out;       // standard output
  std::string Describe() const;
};

// Runs `argv` (argv[0] a path) to its end.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Starts `argv` with standard output and error on /dev/null; returns its pid.
pid_t StartProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Starts `argv` as StartProcess does, lets it run for `delay` and kills it
// (SIGKILL) in the middle of whatever it is doing. "" when the kill ended it,
// otherwise what went wrong (such as the program ending on its own first).
std::string StartAndKillAfter(const std::vector<std::string>& argv, const ProcessOptions& options,
                              std::chrono::milliseconds delay);

// Whether a child started with `unprivileged` can run the program at `path`
// (the folders on its way must be open to other users). "" when it can,
// otherwise why not.
std::string UnprivilegedRunProblem(const std::string& path);

// The value ASAN_OPTIONS needs for a program that gets a library preloaded
// ahead of the sanitizer's runtime.
std::string AsanOptionsForPreload();

}  // namespace cadastro::test
