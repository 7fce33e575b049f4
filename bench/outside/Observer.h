// Watches a program from outside its process, as its user would: the
// windows it creates and the paint of a region of its window (XDamage, every
// rectangle as the X server receives it), its data file arriving in the
// folder (inotify), and the end of the process (a pidfd). Input reaches it
// through XTest, as if typed and clicked on the keyboard and mouse.
//
// One poll loop reads all three sources and stamps each event with
// CLOCK_MONOTONIC as it arrives, so the driver's times compare with those of
// the processes it starts.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace outside {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Touches(int ox, int oy, int ow, int oh) const {
    return ox < x + width && x < ox + ow && oy < y + height && y < oy + oh;
  }
};

class Observer {
 public:
  // Connects to the current DISPLAY and starts noting every new top-level
  // window. THROWS std::runtime_error without XTest or XDamage.
  Observer();
  ~Observer();
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;

  // Before starting a program: the window titled `title` is the one watched,
  // `paintRegion` (in its client coordinates) the part whose paint is timed,
  // `folder` where its data file `fileName` is expected, by a rename.
  void Expect(const std::string& title, Rect paintRegion, const std::string& folder, const std::string& fileName);
  // After starting it: its end is watched too.
  void WatchProcess(pid_t pid);

  // Waits for the first paint of the region after `sinceNs` and then until
  // no paint has touched it for `quietMs`; returns the time of the last
  // paint, or -1 after `timeoutMs` without one (or when the process ended).
  int64_t WaitPaintSettled(int64_t sinceNs, int quietMs, int timeoutMs);
  // Handles events until `untilNs`.
  void Idle(int64_t untilNs);
  // Waits for the data file to be renamed into place and the process to
  // end; false after `timeoutMs`.
  bool WaitFileAndExit(int timeoutMs);

  // False when the region is one colour (nothing drawn in it).
  bool RegionHasContent();

  // Input, returning the time just before it was sent. Coordinates are the
  // watched window's client coordinates.
  int64_t Click(int x, int y);
  int64_t Key(const char* keysym, const char* modifierKeysym = nullptr);

  int64_t LastPaintNs() const { return lastPaintNs_; }
  int64_t WindowMappedNs() const { return mappedNs_; }
  int64_t FileInPlaceNs() const { return fileInPlaceNs_; }
  int64_t ExitedNs() const { return exitedNs_; }
  bool Exited() const { return exitedNs_ != 0; }

 private:
  void Pump(int timeoutMs);
  void HandleX();
  void HandleFile();
  void Adopt(Window w);

  ::Display* dpy_ = nullptr;
  int damageEvent_ = 0;
  int inotify_ = -1;
  int watch_ = -1;
  int pidfd_ = -1;
  std::string title_;
  std::string fileName_;
  Rect region_;
  Window window_ = 0;
  int64_t mappedNs_ = 0;
  int64_t lastPaintNs_ = 0;
  int64_t fileInPlaceNs_ = 0;
  int64_t exitedNs_ = 0;
};

}  // namespace outside
