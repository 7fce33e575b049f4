/*
 * Runs programs as child processes through fork and execv, with the options applied in the child
 * just before the program replaces it. RunProcess waits under a deadline and gathers output,
 * status and peak memory; StartProcess returns at once and leaves the reaping to its caller.
 * StartAndKillAfter builds on the second, UnprivilegedRunProblem on the first.
 */
#include "Process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace cadastro::test {
namespace {

constexpr const char* kSetpriv = "/usr/bin/setpriv";

#if defined(__SANITIZE_ADDRESS__)
// GCC defines the macro, Clang answers through __has_feature; that test is nested because a
// preprocessor without __has_feature could not parse the call.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Only root can switch user, so under another user `unprivileged` adds no prefix and the program
// runs as the current user.
std::vector<std::string> FullArgv(const std::vector<std::string>& argv, const ProcessOptions& o) {
  std::vector<std::string> full;
  if (o.unprivileged && geteuid() == 0)
    full = {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
  full.insert(full.end(), argv.begin(), argv.end());
  return full;
}

// In the child: applies the options and runs the program; never returns.
[[noreturn]] void Exec(const std::vector<std::string>& argv, const ProcessOptions& o, int out) {
  if (out >= 0) {
    dup2(out, 1);
    dup2(out, 2);
  }
  // From here a relative argv[0] is looked up in the new folder. Status 126 means an option could
  // not be applied, 127 that execv failed; _exit keeps the child from flushing stdio buffers
  // copied from the parent.
  if (!o.folder.empty() && chdir(o.folder.c_str()) != 0) _exit(126);
  // putenv keeps the pointer itself, so the strings in `o` must stay alive until execv.
  for (const std::string& e : o.env) putenv(const_cast<char*>(e.c_str()));
  // An ignored signal stays ignored across execv, so a write past the limit fails with EFBIG
  // instead of ending the program.
  if (o.ignoreSigxfsz) signal(SIGXFSZ, SIG_IGN);
  if (o.defaultSignals) {
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
  }
  if (o.fileSizeLimit >= 0) {
    rlimit limit{static_cast<rlim_t>(o.fileSizeLimit), static_cast<rlim_t>(o.fileSizeLimit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  if (o.memoryLimit >= 0 && !kAddressSanitizer) {
    rlimit limit{static_cast<rlim_t>(o.memoryLimit), static_cast<rlim_t>(o.memoryLimit)};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

std::string ReadAll(int fd) {
  std::string out;
  char buffer[4096];
  // The child's descriptors share this one's file offset, which stands at the end of the output by
  // now.
  lseek(fd, 0, SEEK_SET);
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  return out;
}

}  // namespace

std::string ProcessResult::Describe() const {
  // The timeout is tested first, since a child killed at the deadline normally has a signal set
  // too.
  std::string s = timedOut ? "timed out" : signal ? "killed by signal " + std::to_string(signal)
                                                  : "exit status " + std::to_string(exitStatus);
  return s + ", output:\n" + out;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  const std::vector<std::string> full = FullArgv(argv, options);
  // The output goes to an unlinked file rather than a pipe, so a child that
  // writes much never blocks on a parent that is waiting for it.
  char name[] = "/tmp/cadastro-out-XXXXXX";
  const int out = mkstemp(name);
  if (out < 0) throw std::runtime_error("mkstemp failed");
  unlink(name);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) Exec(full, options, out);

  ProcessResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  int status = 0;
  rusage usage{};
  for (;;) {
    // wait4 gives the resource usage of this child alone; with WNOHANG it returns 0 while the
    // child still runs.
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) throw std::runtime_error("wait4 failed");
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child, which would otherwise stay a zombie, and fills in status and
      // usage.
      wait4(pid, &status, 0, &usage);
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.maxRssKb = usage.ru_maxrss;
  result.out = ReadAll(out);
  close(out);
  return result;
}

pid_t StartProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  const std::vector<std::string> full = FullArgv(argv, options);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) Exec(full, options, open("/dev/null", O_WRONLY));
  return pid;
}

std::string StartAndKillAfter(const std::vector<std::string>& argv, const ProcessOptions& options,
                              std::chrono::milliseconds delay) {
  const pid_t pid = StartProcess(argv, options);
  // The moment of the kill is the point: a fixed time, not a condition.
  std::this_thread::sleep_for(delay);
  // kill also succeeds on a child that has ended but is not yet reaped, so an early end shows only
  // in the wait status below. That status is printed raw: exit status 1 appears as 256.
  if (kill(pid, SIGKILL) != 0) return std::string("kill failed: ") + std::strerror(errno);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return std::string("waitpid failed: ") + std::strerror(errno);
  if (!WIFSIGNALED(status)) return "the program ended before the kill (status " + std::to_string(status) + ")";
  return "";
}

std::string UnprivilegedRunProblem(const std::string& path) {
  if (geteuid() != 0) return "";
  if (access(kSetpriv, X_OK) != 0) return "setpriv is not installed";
  ProcessOptions o;
  o.unprivileged = true;
  o.timeoutSeconds = 30;
  // The program runs and prints its usage (status 2) when it can be reached.
  const ProcessResult r = RunProcess({path}, o);
  if (r.exitStatus != 2) return "user 65534 cannot run " + path + " (" + r.Describe() + ")";
  return "";
}

std::string AsanOptionsForPreload() {
  const char* now = std::getenv("ASAN_OPTIONS");
  // Existing options are kept and joined with a colon: "a=1" gives
  // "ASAN_OPTIONS=a=1:verify_asan_link_order=0". The result has the NAME=value form that
  // ProcessOptions::env takes.
  std::string options = now && *now ? std::string(now) + ":" : std::string();
  return "ASAN_OPTIONS=" + options + "verify_asan_link_order=0";
}

}  // namespace cadastro::test
