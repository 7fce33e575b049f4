#include "DataFileLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>

#include "PathParts.h"

namespace cadastro {
namespace {

// A lock file readable by everyone who may read the data file, so that each
// of them can take the lock.
constexpr mode_t kLockFilePermissions = 0666;

OwnedFile OpenLockFile(FileSystem& fs, const DataFolder& folder) {
  const std::string name = folder.Beside(LockFileName(FileNameOf(folder.Target())));
  const int dir = folder.Descriptor();
  OwnedFile file(fs, fs.OpenAt(dir, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0));
  if (!file.IsOpen() && errno == ENOENT)
    file = OwnedFile(fs, fs.OpenAt(dir, name, O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLockFilePermissions));
  return file;
}

OwnedFile OpenDataFile(FileSystem& fs, const DataFolder& folder) {
  // O_NONBLOCK: a FIFO of the data file's name must not block the save.
  OwnedFile file(fs, fs.OpenAt(folder.Descriptor(), folder.FileName(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0));
  struct stat st;
  if (file.IsOpen() && (fs.Fstat(file.Descriptor(), &st) != 0 || !S_ISREG(st.st_mode))) return OwnedFile();
  return file;
}

}  // namespace

std::string LockFileName(const std::string& base) { return "." + base + ".lock"; }

DataFileLock::DataFileLock(FileSystem& fs, const std::string& name, Mode mode)
    : DataFileLock(fs, *DataFolder::Open(fs, name), mode) {}

DataFileLock::DataFileLock(FileSystem& fs, const DataFolder& folder, Mode mode) {
  file_ = OwnedFile(fs, fs.OpenAt(folder.Descriptor(), folder.Beside("."), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (!file_.IsOpen()) file_ = OpenLockFile(fs, folder);
  if (!file_.IsOpen()) file_ = OpenDataFile(fs, folder);
  if (!file_.IsOpen()) return;
  const int operation = mode == Mode::kShared ? LOCK_SH : LOCK_EX;
  while (fs.Flock(file_.Descriptor(), operation) != 0) {
    if (errno == EINTR) continue;
    file_ = OwnedFile();
    return;
  }
}

}  // namespace cadastro
