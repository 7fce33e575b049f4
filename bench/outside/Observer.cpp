/*
 * Times what a program does on screen and on disk, by reading X events, folder renames and the
 * process's end from one thread. Pump polls the three descriptors and its handlers store the first
 * or latest time of what they see, with zero meaning not seen yet. The waiting methods loop over
 * Pump until those times answer their question, so nothing is noted between calls. Expect comes
 * before the program starts, because it clears the times and the window match, and WatchProcess
 * follows once there is a pid.
 */
#include "Observer.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <stdexcept>

#include "Measure.h"

namespace outside {

using bench::NowNs;
namespace {

// Windows come and go while they are adopted (a program's short-lived
// helper windows): a request on one already gone is no fault here.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// The length 256 counts 32-bit units, so at most 1024 bytes are read. Without a UTF-8
// _NET_WM_NAME, the older WM_NAME is used.
std::string WindowTitle(Display* dpy, Window w) {
  const Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(dpy, w, netName, 0, 256, False, utf8, &type, &format, &items, &after, &data) == Success &&
      data && items > 0) {
    title.assign(reinterpret_cast<char*>(data), items);
  }
  if (data) XFree(data);
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) && name) title = name;
    if (name) XFree(name);
  }
  return title;
}

}  // namespace

Observer::Observer() {
  dpy_ = XOpenDisplay(nullptr);
  if (!dpy_) throw std::runtime_error("cannot open the display");
  // Xlib's default handler ends the process on a request error; this one is set for the whole
  // process, not just for this connection.
  XSetErrorHandler(IgnoreErrors);
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(dpy_, &event, &error, &major, &minor)) throw std::runtime_error("no XTest");
  if (!XDamageQueryExtension(dpy_, &damageEvent_, &error)) throw std::runtime_error("no XDamage");
  XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureNotifyMask);
  XFlush(dpy_);
  // Non-blocking mode is what lets HandleFile read until the queue is empty and then return.
  inotify_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (inotify_ < 0) throw std::runtime_error("no inotify");
}

Observer::~Observer() {
  if (pidfd_ >= 0) close(pidfd_);
  if (inotify_ >= 0) close(inotify_);
  XCloseDisplay(dpy_);
}

void Observer::Expect(const std::string& title, Rect paintRegion, const std::string& folder,
                      const std::string& fileName) {
  title_ = title;
  region_ = paintRegion;
  fileName_ = fileName;
  window_ = 0;
  mappedNs_ = lastPaintNs_ = fileInPlaceNs_ = exitedNs_ = 0;
  if (watch_ >= 0) inotify_rm_watch(inotify_, watch_);
  watch_ = inotify_add_watch(inotify_, folder.c_str(), IN_MOVED_TO);
  if (watch_ < 0) throw std::runtime_error("cannot watch " + folder);
}

void Observer::WatchProcess(pid_t pid) {
  if (pidfd_ >= 0) close(pidfd_);
  // A pidfd turns readable when the process ends. A child that has ended but has not been waited
  // for can still be opened, so call this before reaping it.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd_ < 0) throw std::runtime_error("pidfd_open failed");
}

void Observer::Adopt(Window w) {
  // Damage is watched from the window's creation on, before anything can be
  // drawn in it; the title decides later whether it is the one expected.
  XSelectInput(dpy_, w, PropertyChangeMask | StructureNotifyMask);
  // Raw rectangles are reported for each drawing without XDamageSubtract, which is never called
  // here.
  XDamageCreate(dpy_, w, XDamageReportRawRectangles);
  XFlush(dpy_);
}

void Observer::HandleX() {
  while (XPending(dpy_) > 0) {
    XEvent e;
    XNextEvent(dpy_, &e);
    const int64_t now = NowNs();
    if (e.type == damageEvent_ + XDamageNotify) {
      const auto* d = reinterpret_cast<XDamageNotifyEvent*>(&e);
      if (window_ != 0 && d->drawable == window_ &&
          region_.Touches(d->area.x, d->area.y, d->area.width, d->area.height)) {
        lastPaintNs_ = now;
      }
    } else if (e.type == CreateNotify) {
      if (e.xcreatewindow.parent == DefaultRootWindow(dpy_) && !e.xcreatewindow.override_redirect) {
        Adopt(e.xcreatewindow.window);
      }
    } else if (e.type == PropertyNotify) {
      // Any property change rereads the title, and the first window that matches is kept until the
      // next Expect.
      if (window_ == 0 && !title_.empty() && WindowTitle(dpy_, e.xproperty.window) == title_) {
        window_ = e.xproperty.window;
      }
    } else if (e.type == MapNotify) {
      // A map is reported twice, through the root's selection and the window's own; the first time
      // is kept.
      if (e.xmap.window == window_ && mappedNs_ == 0) mappedNs_ = now;
    }
  }
}

void Observer::HandleFile() {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = read(inotify_, buffer, sizeof buffer);
    if (n <= 0) return;
    const int64_t now = NowNs();
    for (ssize_t at = 0; at < n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
      if (ev->len > 0 && fileName_ == ev->name && fileInPlaceNs_ == 0) fileInPlaceNs_ = now;
      // The length includes the name's zero padding: a 16-byte header with len 16 puts the next
      // record 32 bytes on.
      at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
    }
  }
}

void Observer::Pump(int timeoutMs) {
  // Xlib may already hold events it read during an earlier round trip; poll sees only the socket
  // and would sleep over them.
  HandleX();
  pollfd fds[3] = {{ConnectionNumber(dpy_), POLLIN, 0}, {inotify_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
  const int count = pidfd_ >= 0 ? 3 : 2;
  if (poll(fds, count, timeoutMs < 0 ? 0 : timeoutMs) <= 0) return;
  if (fds[0].revents) HandleX();
  if (fds[1].revents) HandleFile();
  if (count == 3 && fds[2].revents) {
    if (exitedNs_ == 0) exitedNs_ = NowNs();
    // An ended process's pidfd stays readable, so keeping it would make every later poll return at
    // once.
    close(pidfd_);
    pidfd_ = -1;
    HandleX();
    HandleFile();
  }
}

// The timeout counts from sinceNs and limits only the wait for a first paint; after that, each new
// paint restarts the quiet period.
int64_t Observer::WaitPaintSettled(int64_t sinceNs, int quietMs, int timeoutMs) {
  const int64_t deadline = sinceNs + static_cast<int64_t>(timeoutMs) * 1000000;
  const int64_t quiet = static_cast<int64_t>(quietMs) * 1000000;
  for (;;) {
    const int64_t now = NowNs();
    if (lastPaintNs_ > sinceNs) {
      if (now - lastPaintNs_ >= quiet) return lastPaintNs_;
      // The added millisecond makes up for the division rounding down: with 0.4 ms left, poll
      // would otherwise get 0 and the loop would spin.
      Pump(static_cast<int>((lastPaintNs_ + quiet - now) / 1000000) + 1);
    } else {
      if (now > deadline || Exited()) return -1;
      Pump(static_cast<int>(std::min<int64_t>((deadline - now) / 1000000 + 1, 100)));
    }
  }
}

void Observer::Idle(int64_t untilNs) {
  // Pumping instead of sleeping keeps the stamps close to the events' arrival.
  for (int64_t now = NowNs(); now < untilNs; now = NowNs()) Pump(static_cast<int>((untilNs - now) / 1000000) + 1);
}

bool Observer::WaitFileAndExit(int timeoutMs) {
  const int64_t deadline = NowNs() + static_cast<int64_t>(timeoutMs) * 1000000;
  // An empty file name means that only the process's end is awaited.
  while (!(Exited() && (fileName_.empty() || fileInPlaceNs_ != 0))) {
    const int64_t now = NowNs();
    if (now > deadline) return false;
    if (Exited()) {
      HandleFile();  // the rename came before the end: its event is queued
      return fileInPlaceNs_ != 0;
    }
    Pump(static_cast<int>(std::min<int64_t>((deadline - now) / 1000000 + 1, 100)));
  }
  return true;
}

bool Observer::RegionHasContent() {
  if (window_ == 0) return false;
  // A failed request, such as for a region outside the window, gives null and counts as no
  // content.
  XImage* image = XGetImage(dpy_, window_, region_.x, region_.y, static_cast<unsigned>(region_.width),
                            static_cast<unsigned>(region_.height), AllPlanes, ZPixmap);
  if (!image) return false;
  const unsigned long first = XGetPixel(image, 0, 0);
  bool hasContent = false;
  for (int y = 0; y < region_.height && !hasContent; ++y)
    for (int x = 0; x < region_.width && !hasContent; ++x) hasContent = XGetPixel(image, x, y) != first;
  XDestroyImage(image);
  return hasContent;
}

int64_t Observer::Click(int x, int y) {
  int rootX = 0, rootY = 0;
  Window child = 0;
  XTranslateCoordinates(dpy_, window_, DefaultRootWindow(dpy_), x, y, &rootX, &rootY, &child);
  XTestFakeMotionEvent(dpy_, -1, rootX, rootY, CurrentTime);
  // The pointer's move is finished by the server before the clock is read, so the returned time
  // covers the button alone.
  XSync(dpy_, False);
  const int64_t at = NowNs();
  XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
  XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
  XFlush(dpy_);
  return at;
}

// Only the key's code is sent, to whichever window has the focus; a shifted character needs its
// modifier passed too. The modifier goes down before the time is taken and up after the key.
int64_t Observer::Key(const char* keysym, const char* modifierKeysym) {
  const KeyCode key = XKeysymToKeycode(dpy_, XStringToKeysym(keysym));
  const KeyCode modifier = modifierKeysym ? XKeysymToKeycode(dpy_, XStringToKeysym(modifierKeysym)) : 0;
  if (modifier) {
    XTestFakeKeyEvent(dpy_, modifier, True, CurrentTime);
    XSync(dpy_, False);
  }
  const int64_t at = NowNs();
  XTestFakeKeyEvent(dpy_, key, True, CurrentTime);
  XTestFakeKeyEvent(dpy_, key, False, CurrentTime);
  if (modifier) XTestFakeKeyEvent(dpy_, modifier, False, CurrentTime);
  XFlush(dpy_);
  return at;
}

}  // namespace outside
