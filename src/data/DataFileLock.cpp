#include "DataFileLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>

#include "DataFileWriter.h"
#include "PathParts.h"

namespace cadastro {

DataFileLock::DataFileLock(FileSystem& fs, const std::string& name) : fs_(fs) {
  const std::string target = ResolvedDataFilePath(fs, name);
  fd_ = fs.Open(FolderOf(target), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd_ < 0) {
    // O_NONBLOCK: a FIFO of the data file's name must not block the save.
    fd_ = fs.Open(target, O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
    struct stat st;
    if (fd_ >= 0 && (fs.Fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
      fs.Close(fd_);
      fd_ = -1;
    }
  }
  if (fd_ < 0) return;
  while (fs.Flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    fs.Close(fd_);
    fd_ = -1;
    return;
  }
}

DataFileLock::~DataFileLock() {
  // Closing the only descriptor of the open folder releases the lock.
  if (fd_ >= 0) fs_.Close(fd_);
}

}  // namespace cadastro
