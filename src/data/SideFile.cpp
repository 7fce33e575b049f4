#include "SideFile.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "Exceptions.h"
#include "OwnedFile.h"
#include "PathParts.h"
#include "SystemErrorText.h"
#include "TempFileName.h"

namespace cadastro {
namespace {

// The names a person can read first ("-2", "-3", ...), then names with a
// random part, so that names planted in advance cannot take them all.
constexpr int kCountedAttempts = 100;
constexpr int kRandomAttempts = 100;

// Creates `path` exclusively and writes it whole; false when it exists.
bool WriteNew(FileSystem& fs, const std::string& path, const uint8_t* bytes, size_t size, mode_t permissions) {
  // O_NOFOLLOW: a symbolic link of that name is an existing entry, never a
  // way to write somewhere else.
  OwnedFile file = OwnedFile::Open(fs, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, permissions & 0666);
  if (!file.IsOpen()) {
    if (errno == EEXIST) return false;
    throw EFCreateError("Cannot create file " + path);
  }
  int error = file.WriteAll(bytes, size);
  if (error == 0) error = file.Sync();
  if (const int closed = file.Close(); error == 0) error = closed;
  if (error != 0) {
    fs.Unlink(path);
    throw EWriteError("Cannot write file " + path + ": " + SystemErrorText(error));
  }
  // The file is whole already; a folder that cannot be synced loses at most
  // its name in a crash, so it is no failure here.
  (void)SyncFolder(fs, FolderOf(path));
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
  for (int attempt = 1; attempt <= kCountedAttempts + kRandomAttempts; ++attempt) {
    const int number = attempt <= kCountedAttempts
                           ? attempt
                           : kCountedAttempts + 1 + static_cast<int>(RandomNameNumber() % 1000000000u);
    std::string side = SideFileName(name, now, number);
    if (WriteNew(fs, side, bytes, size, permissions)) return side;
  }
  throw EFCreateError("Cannot create file " + SideFileName(name, now, 1));
}

}  // namespace cadastro
