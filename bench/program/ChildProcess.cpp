// posix_spawn (a vfork underneath) rather than fork: the driver may hold a
// large table by the time it starts a process, and copying its page tables
// would be charged to the start-up being measured.
#include "ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "Measure.h"

// Runs one program to its end and turns what it prints into a ChildResult. Standard output comes
// back through a pipe and is split into figures and plain text, while standard error goes to a
// file. A failure to make the pipe or start the program is not thrown: the result comes back early
// with a message in output and exitStatus still -1.
extern char** environ;

namespace bench {

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::string& folder, const std::vector<std::string>& extraEnv) {
  ChildResult result;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    result.output = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  const std::string errPath = folder + "/stderr.txt";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const std::string& e : extraEnv) env.push_back(e);
  std::vector<char*> envp;
  // Pointers are taken only once env is complete, since a growing vector would move its strings
  // and leave them dangling.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  result.spawnedNs = NowNs();
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must go before the loop below, or read would never see the
  // end of the stream.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    result.output = "cannot start " + program + ": " + std::strerror(rc);
    return result;
  }

  std::string text;
  char buffer[4096];
  // Drained before waitpid: a child that has filled the pipe blocks until it is read, and would
  // never exit.
  for (;;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n > 0) text.append(buffer, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
  close(out[0]);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  result.exitedNs = NowNs();
  if (WIFEXITED(wstatus)) result.exitStatus = WEXITSTATUS(wstatus);

  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // "@ load_ms 12.5" sets figures["load_ms"] to 12.5; a repeated name keeps the last value, and
    // a marked line without a readable number is dropped.
    if (line.rfind("@ ", 0) == 0) {
      std::istringstream fields(line.substr(2));
      std::string name;
      double value = 0;
      if (fields >> name >> value) result.figures[name] = value;
    } else {
      result.output += line + "\n";
    }
  }
  return result;
}

}  // namespace bench
