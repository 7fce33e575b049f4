#include "SideFile.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "Exceptions.h"
#include "PathParts.h"
#include "SystemErrorText.h"

namespace cadastro {
namespace {

constexpr int kMaxAttempts = 1000;

// Where the extension starts, as the form of a file is told by its name: the
// last ".", when no folder separator follows it and it does not start the
// file's own name.
size_t ExtensionStart(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return name.size();
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos && slash > dot) return name.size();
  if (dot == 0 || (slash != std::string::npos && dot == slash + 1)) return name.size();
  return dot;
}

bool WriteAll(FileSystem& fs, int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = fs.Write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;  // no progress and no error: a full device
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Creates `path` exclusively and writes it whole; false when it exists.
bool WriteNew(FileSystem& fs, const std::string& path, const uint8_t* bytes, size_t size, mode_t permissions) {
  // O_NOFOLLOW: a symbolic link of that name is an existing entry, never a
  // way to write somewhere else.
  const int fd = fs.Open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, permissions & 0666);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw EFCreateError("Cannot create file " + path);
  }
  int error = 0;
  if (!WriteAll(fs, fd, bytes, size) || fs.Fsync(fd) != 0) error = errno;
  if (fs.Close(fd) != 0 && error == 0) error = errno;
  if (error != 0) {
    fs.Unlink(path);
    throw EWriteError("Cannot write file " + path + ": " + SystemErrorText(error));
  }
  // The file is whole already; a folder that cannot be synced loses at most
  // its name in a crash, so it is no failure here.
  const int dir = fs.Open(FolderOf(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (dir >= 0) {
    (void)fs.Fsync(dir);
    fs.Close(dir);
  }
  return true;
}

}  // namespace

std::string SideFileName(const std::string& name, std::time_t when, int attempt) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "-%Y-%m-%d-%H%M", &local);
  const size_t ext = ExtensionStart(name);
  std::string out = name.substr(0, ext) + stamp;
  if (attempt > 1) out += "-" + std::to_string(attempt);
  return out + name.substr(ext);
}

std::string WriteSideFile(FileSystem& fs, const std::string& name, const uint8_t* bytes, size_t size,
                          mode_t permissions) {
  const std::time_t now = std::time(nullptr);
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    std::string side = SideFileName(name, now, attempt);
    if (WriteNew(fs, side, bytes, size, permissions)) return side;
  }
  throw EFCreateError("Cannot create file " + SideFileName(name, now, kMaxAttempts + 1));
}

}  // namespace cadastro
