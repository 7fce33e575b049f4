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

// Creates `path` exclusively and writes `content` into it; false when it
// exists.
bool WriteNew(FileSystem& fs, const std::string& path, const ContentPieces& content, mode_t permissions) {
  // O_NOFOLLOW: a symbolic link of that name is an existing entry, never a
  // way to write somewhere else.
  OwnedFile file;
  if (const int error = file.Open(fs, path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, permissions & 0666)) {
    if (error == EEXIST) return false;
    throw EFCreateError("Cannot create file " + path);
  }
  const auto failed = [&](int error) { return EWriteError("Cannot write file " + path + ": " + SystemErrorText(error)); };
  try {
    content([&](const uint8_t* piece, size_t size) {
      if (int error = file.WriteAll(piece, size)) throw failed(error);
    });
    int error = file.Sync();
    if (const int closed = file.Close(); error == 0) error = closed;
    if (error != 0) throw failed(error);
  } catch (...) {
    (void)file.Close();
    fs.Unlink(path);
    throw;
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

std::string WriteSideFile(FileSystem& fs, const std::string& name, const ContentPieces& content,
                          mode_t permissions) {
  const std::time_t now = std::time(nullptr);
  for (int attempt = 1; attempt <= kCountedAttempts + kRandomAttempts; ++attempt) {
    const int number = attempt <= kCountedAttempts
                           ? attempt
                           : kCountedAttempts + 1 + static_cast<int>(RandomNameNumber() % 1000000000u);
    std::string side = SideFileName(name, now, number);
    if (WriteNew(fs, side, content, permissions)) return side;
  }
  throw EFCreateError("Cannot create file " + SideFileName(name, now, 1));
}

std::string WriteSideFile(FileSystem& fs, const std::string& name, const uint8_t* bytes, size_t size,
                          mode_t permissions) {
  return WriteSideFile(fs, name, WholeContent(bytes, size), permissions);
}

}  // namespace cadastro
