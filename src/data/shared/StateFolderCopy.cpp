#include "StateFolderCopy.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "Exceptions.h"
#include "PathParts.h"
#include "SideFile.h"
#include "StateFolder.h"

namespace cadastro {
namespace {

// The folders named by these variables, when they are absolute paths.
std::vector<std::string> FoldersOf(std::initializer_list<const char*> variables) {
  std::vector<std::string> folders;
  for (const char* variable : variables) {
    const char* value = getenv(variable);
    if (value && value[0] == '/') folders.emplace_back(value);
  }
  return folders;
}

}  // namespace

std::string WriteStateFolderCopy(FileSystem& fs, const std::string& dataFileName, const ContentPieces& content) {
  const std::string fileName = FileNameOf(dataFileName);
  std::vector<std::string> folders;
  // A state folder that cannot be had is one place fewer to try.
  if (std::string state; UserStateFolder(fs, state) == 0) folders.push_back(std::move(state));
  for (std::string& folder : FoldersOf({"XDG_RUNTIME_DIR", "TMPDIR"})) folders.push_back(std::move(folder));
  folders.emplace_back("/tmp");
  for (size_t i = 0; i < folders.size(); ++i) {
    try {
      return WriteSideFile(fs, folders[i] + "/" + fileName, content, 0600);
    } catch (const EFCreateError&) {
      // Not there: the next folder is tried.
    } catch (const EWriteError&) {
      // No room there: neither.
      if (i + 1 == folders.size()) throw;
    }
  }
  throw EFCreateError("Cannot create file in the state folder for " + dataFileName);
}

}  // namespace cadastro
