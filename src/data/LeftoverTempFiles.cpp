#include "LeftoverTempFiles.h"

#include <errno.h>
#include <signal.h>

#include <vector>

#include "TempFileName.h"

namespace cadastro {
namespace {

// Signal 0 checks only that the process exists; EPERM means it exists but
// belongs to another user, who may be saving right now.
bool ProcessRuns(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

void RemoveLeftoverTempFiles(FileSystem& fs, const std::string& folder, const std::string& base) {
  std::vector<std::string> names;
  if (fs.ListFolder(folder, names) != 0) return;
  for (const std::string& name : names) {
    const pid_t owner = TempFileOwner(base, name);
    if (owner < 0 || ProcessRuns(owner)) continue;
    std::string path = folder;
    path += '/';
    path += name;
    struct stat st;
    if (fs.Lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    (void)fs.Unlink(path);
  }
}

}  // namespace cadastro
