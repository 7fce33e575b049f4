/*
 * Forwards the virtual calls to their POSIX counterparts and leaves errno as the system set it, to
 * be read right after a failure. Nothing is retried here: short reads, short writes and EINTR
 * reach the caller. Reading a link and listing a folder do more, turning C buffers and directory
 * streams into strings while keeping the same -1 and errno contract. The class holds no state, so
 * callers can share one instance.
 */
#include "FileSystem.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <utility>

namespace cadastro {

int FileSystem::Open(const std::string& path, int flags, mode_t mode) {
  return ::open(path.c_str(), flags, mode);
}
ssize_t FileSystem::Read(int fd, void* buffer, size_t count) { return ::read(fd, buffer, count); }
ssize_t FileSystem::Write(int fd, const void* buffer, size_t count) {
  return ::write(fd, buffer, count);
}
int FileSystem::Fsync(int fd) { return ::fsync(fd); }
int FileSystem::Fstat(int fd, struct stat* out) { return ::fstat(fd, out); }
int FileSystem::Ftruncate(int fd, off_t length) { return ::ftruncate(fd, length); }
off_t FileSystem::Lseek(int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); }
int FileSystem::Fallocate(int fd, int mode, off_t offset, off_t length) {
  return ::fallocate(fd, mode, offset, length);
}
int FileSystem::Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int FileSystem::Fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
int FileSystem::Close(int fd) { return ::close(fd); }
void* FileSystem::MapReadOnly(int fd, size_t length) {
  return ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
}
int FileSystem::Unmap(void* address, size_t length) { return ::munmap(address, length); }
int FileSystem::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str());
}
int FileSystem::Unlink(const std::string& path) { return ::unlink(path.c_str()); }
int FileSystem::Stat(const std::string& path, struct stat* out) { return ::stat(path.c_str(), out); }
int FileSystem::Lstat(const std::string& path, struct stat* out) {
  return ::lstat(path.c_str(), out);
}
int FileSystem::Flock(int fd, int operation) { return ::flock(fd, operation); }
int FileSystem::Access(const std::string& path, int mode) { return ::access(path.c_str(), mode); }
int FileSystem::Mkdir(const std::string& path, mode_t mode) { return ::mkdir(path.c_str(), mode); }

int FileSystem::Readlink(const std::string& path, std::string& target) {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
  if (n < 0) return -1;
  // readlink cuts a long target without an error and adds no NUL, so a full buffer may hold only
  // part of it and is refused. With a PATH_MAX of 4096, a target of 4095 bytes passes and one of
  // 4096 fails.
  if (static_cast<size_t>(n) >= sizeof buffer) {
    errno = ENAMETOOLONG;
    return -1;
  }
  target.assign(buffer, static_cast<size_t>(n));
  return 0;
}

// Goes through the virtual ListFolderAt, so a class that overrides that one changes both listings.
int FileSystem::ListFolder(const std::string& path, std::vector<std::string>& names) {
  return ListFolderAt(AT_FDCWD, path, names);
}

int FileSystem::OpenAt(int dir, const std::string& name, int flags, mode_t mode) {
  return ::openat(dir, name.c_str(), flags, mode);
}
int FileSystem::RenameAt(int dir, const std::string& from, const std::string& to) {
  return ::renameat(dir, from.c_str(), dir, to.c_str());
}
// With flags 0 this removes files and links but not folders.
int FileSystem::UnlinkAt(int dir, const std::string& name) { return ::unlinkat(dir, name.c_str(), 0); }
int FileSystem::StatAt(int dir, const std::string& name, struct stat* out, int flags) {
  return ::fstatat(dir, name.c_str(), out, flags);
}
int FileSystem::AccessAt(int dir, const std::string& name, int mode) {
  return ::faccessat(dir, name.c_str(), mode, 0);
}

// Opens the folder with the system call itself, not through OpenAt, so an override of OpenAt does
// not affect listings. The names come in the order the system gives them, unsorted.
int FileSystem::ListFolderAt(int at, const std::string& name, std::vector<std::string>& names) {
  const int fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    // A failed fdopendir leaves the descriptor with this function, and closing it could overwrite
    // the errno the caller is to see.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  names.clear();
  // readdir returns null both at the end and on failure; only an errno that was zero beforehand
  // tells the two apart.
  errno = 0;
  while (const struct dirent* entry = ::readdir(dir)) {
    std::string entryName = entry->d_name;
    if (entryName != "." && entryName != "..") names.push_back(std::move(entryName));
  }
  // Saved before closedir, which also closes the descriptor and may change errno. After a read
  // error `names` may hold part of the folder.
  const int error = errno;
  ::closedir(dir);
  if (error != 0) {
    errno = error;
    return -1;
  }
  return 0;
}

FileSystem& FileSystem::Posix() {
  // Built on the first call; C++ makes that initialisation safe between threads.
  static FileSystem posix;
  return posix;
}

}  // namespace cadastro
