#include "SideFile.h"

#include <errno.h>

#include "DataFile.h"
#include "Exceptions.h"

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
    const std::string side = SideFileName(name, now, attempt);
    if (WriteNewDataFile(fs, side, bytes, size, permissions)) return side;
  }
  throw EFCreateError("Cannot create file " + SideFileName(name, now, kMaxAttempts + 1));
}

}  // namespace cadastro
