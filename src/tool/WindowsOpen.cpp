// Running windows are found through /proc: the process's short name, and
// the link to its working folder.
#include "WindowsOpen.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <memory>

namespace cadastro {
namespace {

constexpr const char kWindowProgram[] = "cadastro";
constexpr const char kWindowDataFile[] = "cadastro.xml";

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool IsNumber(const char* name) {
  if (!*name) return false;
  for (const char* p = name; *p; ++p)
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  return true;
}

std::string ShortName(const std::string& process) {
  std::ifstream comm(process + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace

std::vector<int> WindowsThatMayHaveOpen(const std::string& fileName) {
  std::vector<int> windows;
  // Through whatever links lead to it: a window opens cadastro.xml in its
  // working folder, which may be a link to this file or lie behind one.
  const std::string target = RealPath(fileName);
  std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
  if (!proc || target.empty()) return windows;
  while (const dirent* entry = readdir(proc.get())) {
    if (!IsNumber(entry->d_name)) continue;
    const std::string process = std::string("/proc/") + entry->d_name;
    if (ShortName(process) != kWindowProgram) continue;
    char cwd[PATH_MAX];
    const ssize_t length = readlink((process + "/cwd").c_str(), cwd, sizeof cwd - 1);
    const bool mayHaveIt =
        length < 0 ? errno == EACCES || errno == EPERM
                   : RealPath(std::string(cwd, static_cast<size_t>(length)) + "/" + kWindowDataFile) == target;
    if (mayHaveIt) windows.push_back(std::atoi(entry->d_name));
  }
  return windows;
}

}  // namespace cadastro
