/*
 * Brings up an X server and then a window manager as child processes, and ends them with the
 * object. The constructor reads the display number from a pipe the server writes to, publishes it
 * in DISPLAY, then polls the root window until the manager has announced itself. Both children log
 * into the given folder.
 */
#include "XSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace outside {
namespace {

pid_t Spawn(const std::vector<std::string>& args, const std::string& logPath, int keepFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // Xvfb is told to write to descriptor 3, so the pipe's end is put there whatever its number
  // here.
  if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
  std::vector<std::string> store = args;
  std::vector<char*> argv;
  for (std::string& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
  return pid;
}

// The guard matters: kill with -1 would signal every process this user may signal.
void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

// openbox sets _NET_SUPPORTING_WM_CHECK on the root once it manages the screen.
bool WindowManagerReady(const std::string& display) {
  ::Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return false;
  const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // A missing property also returns Success, with no items, hence the count test.
  const bool ready = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &items, &after, &data) == Success &&
                     items == 1;
  if (data) XFree(data);
  XCloseDisplay(dpy);
  return ready;
}

}  // namespace

XSession::XSession(const std::string& logFolder) {
  int numberPipe[2];
  if (pipe(numberPipe) != 0) throw std::runtime_error("pipe failed");
  server_ = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                  logFolder + "/xvfb.log", numberPipe[1]);
  // With this copy closed, a server that dies early gives end of file instead of a full timeout.
  close(numberPipe[1]);
  std::string number;
  pollfd p{numberPipe[0], POLLIN, 0};
  char c = 0;
  while (poll(&p, 1, 10000) == 1 && read(numberPipe[0], &c, 1) == 1 && c != '\n') number += c;
  close(numberPipe[0]);
  if (number.empty()) {
    Stop(server_);
    throw std::runtime_error("Xvfb did not start (see " + logFolder + "/xvfb.log)");
  }
  display_ = ":" + number;
  // Must precede the next Spawn, which passes on environ.
  setenv("DISPLAY", display_.c_str(), 1);
  windowManager_ = Spawn({"openbox"}, logFolder + "/openbox.log", -1);
  // 200 tries 25 ms apart: about 5 s.
  for (int i = 0; i < 200; ++i) {
    if (WindowManagerReady(display_)) return;
    usleep(25000);
  }
  // A throwing constructor never reaches the destructor, so both are stopped here.
  Stop(windowManager_);
  Stop(server_);
  throw std::runtime_error("openbox did not start (see " + logFolder + "/openbox.log)");
}

XSession::~XSession() {
  Stop(windowManager_);
  Stop(server_);
}

}  // namespace outside
