#include "StartEnvironment.h"

#include <cstdlib>
#include <sstream>

namespace cadastro {
namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// QT_QPA_PLATFORM is a list of platforms separated by ';', each one with
// options after ':'; Qt tries them in order. Only X11 and Wayland need the
// display variables; any other platform in the list lets the window open.
bool PlatformNeedsDisplay() {
  const char* platforms = std::getenv("QT_QPA_PLATFORM");
  if (!platforms || !*platforms) return true;
  std::istringstream list(platforms);
  std::string entry;
  while (std::getline(list, entry, ';')) {
    const std::string name = entry.substr(0, entry.find(':'));
    if (name != "xcb" && name.rfind("wayland", 0) != 0) return false;
  }
  return true;
}

}  // namespace

std::string MissingDisplayReason() {
  if (!PlatformNeedsDisplay() || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) return {};
  return "Cadastro needs a graphical desktop: DISPLAY and WAYLAND_DISPLAY are unset";
}

}  // namespace cadastro
