#include "LeftoverTempFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>

#include <vector>

#include "PathParts.h"
#include "TempFileName.h"

namespace cadastro {
namespace {

// Signal 0 checks only that the process exists; EPERM means it exists but
// belongs to another user, who may be saving right now.
bool ProcessRuns(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

void RemoveLeftoverTempFiles(FileSystem& fs, const DataFolder& folder) {
  const std::string base = FileNameOf(folder.Target());
  std::vector<std::string> names;
  if (fs.ListFolderAt(folder.Descriptor(), folder.Beside("."), names) != 0) return;
  for (const std::string& name : names) {
    const pid_t owner = TempFileOwner(base, name);
    if (owner < 0 || ProcessRuns(owner)) continue;
    const std::string path = folder.Beside(name);
    struct stat st;
    if (fs.StatAt(folder.Descriptor(), path, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    (void)fs.UnlinkAt(folder.Descriptor(), path);
  }
}

}  // namespace cadastro
