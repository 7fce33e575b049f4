#include "DataFileLock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>

#include <thread>

#include "PathParts.h"
#include "SystemErrorText.h"

namespace cadastro {
namespace {

// A lock file readable by everyone who may read the data file, so that each
// of them can take the lock.
constexpr mode_t kLockFilePermissions = 0666;
// How often a lock held by someone else is asked for again: often, since
// between two saves of a busy register the lock is free only for moments,
// and a program asking too seldom would keep missing them. After how long
// the wait is announced.
constexpr std::chrono::milliseconds kRetry{10};
constexpr std::chrono::seconds kAnnounceAfter{1};

// O_NONBLOCK|O_NOFOLLOW: a FIFO planted at the name must not block the
// opening, nor a link lead the lock elsewhere.
constexpr int kLockFileFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

}  // namespace

std::string LockFileName(const std::string& base) { return "." + base + ".lock"; }

DataFileLock::DataFileLock(FileSystem& fs, const std::string& name, Mode mode)
    : DataFileLock(fs, *DataFolder::Open(fs, name), mode) {}

DataFileLock::DataFileLock(FileSystem& fs, const DataFolder& folder, Mode mode) {
  const std::string folderPath = FolderOf(folder.Target());
  std::string shown = "the lock on " + (folderPath == "." ? std::string("the current folder") : folderPath);
  OwnedFile file;
  if (file.OpenAt(fs, folder.Descriptor(), folder.Beside("."), O_RDONLY | O_DIRECTORY | O_CLOEXEC) != 0) {
    const std::string lockName = LockFileName(FileNameOf(folder.Target()));
    const std::string name = folder.Beside(lockName);
    shown = "the lock file " + PathBeside(folder.Target(), lockName);
    int error = file.OpenAt(fs, folder.Descriptor(), name, kLockFileFlags);
    if (error == ENOENT)
      error = file.OpenAt(fs, folder.Descriptor(), name, kLockFileFlags | O_CREAT, kLockFilePermissions);
    if (error != 0) {
      mayReadUnlocked_ = error == EACCES || error == EPERM || error == EROFS;
      problem_ = shown + " cannot be opened (" + SystemErrorText(error) + ")";
      return;
    }
    struct stat st;
    if (fs.Fstat(file.Descriptor(), &st) != 0 || !S_ISREG(st.st_mode)) {
      problem_ = shown + " is not a regular file";
      return;
    }
  }

  const int operation = (mode == Mode::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  const auto start = std::chrono::steady_clock::now();
  bool announced = false;
  while (fs.Flock(file.Descriptor(), operation) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      problem_ = shown + " refuses a lock (" + SystemErrorText(errno) + ")";
      return;
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    if (waited >= kPatience) {
      problem_ = "it is locked by another program (" + shown + ")";
      return;
    }
    if (!announced && waited >= kAnnounceAfter) {
      fprintf(stderr, "%s is locked by another program; waiting at most %lld seconds for it.\n",
              folder.Target().c_str(), static_cast<long long>(kPatience.count()));
      announced = true;
    }
    std::this_thread::sleep_for(kRetry);
  }
  file_ = std::move(file);
}

}  // namespace cadastro
