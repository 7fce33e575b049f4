/*
 * Ties a descriptor to the FileSystem that opened it, so that its reads, writes, sync and close go
 * through the same object, which must outlive it. Both ways of opening end in Hold, which moves
 * the new descriptor in and closes the earlier one. A negative descriptor means no file.
 */
#include "OwnedFile.h"

#include <errno.h>
#include <fcntl.h>

namespace cadastro {

OwnedFile::~OwnedFile() {
  if (fd_ >= 0) (void)fs_->Close(fd_);
}

OwnedFile& OwnedFile::operator=(OwnedFile&& other) noexcept {
  // Without this test a self-move would close the descriptor and then lose it.
  if (this != &other) {
    if (fd_ >= 0) (void)fs_->Close(fd_);
    fs_ = other.fs_;
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

int OwnedFile::Hold(FileSystem& fs, int fd) {
  // Read before the assignment below, whose close of the earlier file may change errno.
  const int error = fd < 0 ? errno : 0;
  *this = OwnedFile(fs, fd);
  return error;
}

int OwnedFile::Open(FileSystem& fs, const std::string& path, int flags, mode_t mode) {
  return Hold(fs, fs.Open(path, flags, mode));
}

int OwnedFile::OpenAt(FileSystem& fs, int dir, const std::string& name, int flags, mode_t mode) {
  return Hold(fs, fs.OpenAt(dir, name, flags, mode));
}

// On failure part of the bytes may already be in the file, and the count is not reported.
int WriteAll(FileSystem& fs, int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = fs.Write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;  // no progress and no error: a full device
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int ReadUpTo(FileSystem& fs, int fd, uint8_t* buffer, size_t count, size_t& done) {
  done = 0;
  while (done < count) {
    const ssize_t n = fs.Read(fd, buffer + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // The end of the file is no error: asking 16 bytes of a 10-byte file returns 0 with `done` at
    // 10.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int OwnedFile::WriteAll(const uint8_t* bytes, size_t size) { return cadastro::WriteAll(*fs_, fd_, bytes, size); }

int OwnedFile::ReadUpTo(uint8_t* buffer, size_t count, size_t& done) {
  return cadastro::ReadUpTo(*fs_, fd_, buffer, count, done);
}

int OwnedFile::Sync() { return fs_->Fsync(fd_) == 0 ? 0 : errno; }

int OwnedFile::Close() {
  if (fd_ < 0) return 0;
  const int closed = fs_->Close(fd_);
  // Dropped even when the close failed, so that the destructor does not close the same number
  // again.
  fd_ = -1;
  return closed == 0 ? 0 : errno;
}

int SyncFolder(FileSystem& fs, const std::string& folder) { return SyncFolderAt(fs, AT_FDCWD, folder); }

int SyncFolderAt(FileSystem& fs, int at, const std::string& name) {
  OwnedFile dir;
  if (const int error = dir.OpenAt(fs, at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) return error;
  const int error = dir.Sync();
  return error == EINVAL ? 0 : error;
}

}  // namespace cadastro
