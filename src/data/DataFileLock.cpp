#include "DataFileLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>

#include "DataFileWriter.h"
#include "PathParts.h"

namespace cadastro {
namespace {

// A lock file readable by everyone who may read the data file, so that each
// of them can take the lock.
constexpr mode_t kLockFilePermissions = 0666;

OwnedFile OpenLockFile(FileSystem& fs, const std::string& target) {
  const std::string path = LockFilePath(target);
  OwnedFile file = OwnedFile::Open(fs, path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (!file.IsOpen() && errno == ENOENT)
    file = OwnedFile::Open(fs, path, O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLockFilePermissions);
  return file;
}

OwnedFile OpenDataFile(FileSystem& fs, const std::string& target) {
  // O_NONBLOCK: a FIFO of the data file's name must not block the save.
  OwnedFile file = OwnedFile::Open(fs, target, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (file.IsOpen() && (fs.Fstat(file.Descriptor(), &st) != 0 || !S_ISREG(st.st_mode))) return OwnedFile();
  return file;
}

}  // namespace

std::string LockFilePath(const std::string& target) {
  return FolderOf(target) + "/." + FileNameOf(target) + ".lock";
}

DataFileLock::DataFileLock(FileSystem& fs, const std::string& name, Mode mode) {
  const std::string target = ResolvedDataFilePath(fs, name);
  file_ = OwnedFile::Open(fs, FolderOf(target), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!file_.IsOpen()) file_ = OpenLockFile(fs, target);
  if (!file_.IsOpen()) file_ = OpenDataFile(fs, target);
  if (!file_.IsOpen()) return;
  const int operation = mode == Mode::kShared ? LOCK_SH : LOCK_EX;
  while (fs.Flock(file_.Descriptor(), operation) != 0) {
    if (errno == EINTR) continue;
    file_ = OwnedFile();
    return;
  }
}

}  // namespace cadastro
