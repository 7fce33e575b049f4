// posix_spawn (a vfork underneath) rather than fork: the driver may hold a
// large table by the time it starts a process, and copying its page tables
// would be charged to the start-up being measured. The CPU mask is set on the
// driver around the spawn, since the child inherits it.
#include "Spawn.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "Measure.h"

extern char** environ;

namespace outside {

pid_t Spawn(const std::vector<std::string>& args, const SpawnOptions& options, int64_t& spawnedNs) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = options.folder + "/stdout.txt", err = options.folder + "/stderr.txt";
  posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), options.extraEnv.begin(), options.extraEnv.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> store = args;
  std::vector<char*> argv;
  for (std::string& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);

  cpu_set_t all;
  sched_getaffinity(0, sizeof all, &all);
  if (!options.cpus.empty()) {
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu : options.cpus) CPU_SET(cpu, &some);
    sched_setaffinity(0, sizeof some, &some);
  }
  pid_t pid = -1;
  spawnedNs = bench::NowNs();
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  if (!options.cpus.empty()) sched_setaffinity(0, sizeof all, &all);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
  return pid;
}

Ended Reap(pid_t pid) {
  Ended ended;
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) ended.status = WEXITSTATUS(status);
  ended.peakMemoryKb = usage.ru_maxrss;
  return ended;
}

double TimeProcess(const std::vector<std::string>& args, const SpawnOptions& options) {
  int64_t spawned = 0;
  const pid_t pid = Spawn(args, options, spawned);
  const Ended ended = Reap(pid);
  const double ms = bench::MsBetween(spawned, bench::NowNs());
  if (ended.status != 0) throw std::runtime_error(args[0] + " failed (see " + options.folder + "/stderr.txt)");
  return ms;
}

}  // namespace outside
