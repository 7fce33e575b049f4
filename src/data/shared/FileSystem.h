// FileSystem: the few POSIX calls through which the data file is read and
// written. The program uses the real one; tests derive from it to make a
// single call fail (a write cut short, a failed fsync, rename or truncate, a
// short read).
// Every call has the POSIX meaning: -1 and errno on failure.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace cadastro {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual int Open(const std::string& path, int flags, mode_t mode);
  virtual ssize_t Read(int fd, void* buffer, size_t count);
  virtual ssize_t Write(int fd, const void* buffer, size_t count);
  virtual int Fsync(int fd);
  virtual int Fstat(int fd, struct stat* out);
  virtual int Ftruncate(int fd, off_t length);
  virtual off_t Lseek(int fd, off_t offset, int whence);
  // fallocate(2): reserves room for bytes not written yet.
  virtual int Fallocate(int fd, int mode, off_t offset, off_t length);
  virtual int Fchmod(int fd, mode_t mode);
  virtual int Fchown(int fd, uid_t owner, gid_t group);
  virtual int Close(int fd);
  // mmap(2) of the first `length` bytes of `fd`, read-only and private;
  // MAP_FAILED and errno on failure. munmap(2).
  virtual void* MapReadOnly(int fd, size_t length);
  virtual int Unmap(void* address, size_t length);
  virtual int Rename(const std::string& from, const std::string& to);
  virtual int Unlink(const std::string& path);
  virtual int Stat(const std::string& path, struct stat* out);
  virtual int Lstat(const std::string& path, struct stat* out);
  // flock(2): an advisory lock on the open file.
  virtual int Flock(int fd, int operation);
  virtual int Access(const std::string& path, int mode);
  virtual int Mkdir(const std::string& path, mode_t mode);
  // The target of a symbolic link; -1 and errno on failure.
  virtual int Readlink(const std::string& path, std::string& target);
  // The names in a folder, "." and ".." left out; -1 and errno on failure.
  virtual int ListFolder(const std::string& path, std::vector<std::string>& names);

  // The same calls relative to an open folder `dir` (AT_FDCWD: the current
  // one), as openat(2), renameat(2) within that folder, unlinkat(2),
  // fstatat(2), faccessat(2); and the names in the folder `name` of `dir`.
  virtual int OpenAt(int dir, const std::string& name, int flags, mode_t mode);
  virtual int RenameAt(int dir, const std::string& from, const std::string& to);
  virtual int UnlinkAt(int dir, const std::string& name);
  virtual int StatAt(int dir, const std::string& name, struct stat* out, int flags);
  virtual int AccessAt(int dir, const std::string& name, int mode);
  virtual int ListFolderAt(int dir, const std::string& name, std::vector<std::string>& names);

  // The real file system.
  static FileSystem& Posix();
};

}  // namespace cadastro
