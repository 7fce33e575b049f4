/*
 * Works out one per-user folder path from the environment or the account database, creates it on
 * request and lists its regular files. Creating and listing both get the path from
 * UserStateFolderPath, so they agree while the environment stays the same. An empty path means no
 * home was found, and both stop there.
 */
#include "StateFolder.h"

#include <dirent.h>
#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace cadastro {
namespace {

std::string HomeFolder() {
  const char* home = getenv("HOME");
  if (home && home[0] == '/') return home;
  // No HOME (a service, a stripped environment): the account's own.
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  // getpwuid_r also returns 0 when the account has no entry, and only `found` staying null shows
  // it.
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

// Creates every missing folder of `path` (absolute), the new ones 0700; 0,
// or the errno of the failure.
int MakeFolders(FileSystem& fs, const std::string& path) {
  // For "/home/ana/.local" this makes "/home", "/home/ana", then the whole path; starting at 1
  // skips the root's slash, which would give an empty part.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (fs.Mkdir(part, 0700) != 0 && errno != EEXIST) return errno;
    if (slash == std::string::npos) break;
  }
  // EEXIST was accepted above, and a plain file of that name gives it too.
  struct stat st;
  if (fs.Stat(path, &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

}  // namespace

std::string UserStateFolderPath() {
  std::string base;
  const char* state = getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') {
    base = state;
  } else {
    const std::string home = HomeFolder();
    if (home.empty()) return {};
    base = home + "/.local/state";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/cadastro";
}

int UserStateFolder(FileSystem& fs, std::string& folder) {
  folder.clear();
  const std::string path = UserStateFolderPath();
  if (path.empty()) return ENOENT;
  if (const int error = MakeFolders(fs, path)) return error;
  folder = path;
  return 0;
}

std::vector<std::string> FilesInUserStateFolder() {
  std::vector<std::string> files;
  const std::string folder = UserStateFolderPath();
  if (folder.empty()) return files;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return files;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string path = folder + "/" + entry->d_name;
    struct stat st;
    // lstat does not follow a symbolic link, so links are left out, as are "." and "..".
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace cadastro
