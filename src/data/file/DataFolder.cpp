#include "DataFolder.h"

#include <errno.h>
#include <fcntl.h>

#include <utility>

#include "PathParts.h"

namespace cadastro {
namespace {

constexpr int kMaxLinkDepth = 40;

// Follows symbolic links to the path of the file that is really replaced. A
// dangling link resolves to the path it names, so that file is created.
// Returns false when the chain cannot be followed (a loop, an unreadable link).
bool ResolveLinks(FileSystem& fs, const std::string& name, std::string& resolved) {
  std::string path = name;
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    struct stat st;
    if (fs.Lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) {
      resolved = path;
      return true;
    }
    std::string target;
    if (fs.Readlink(path, target) != 0) return false;
    if (target.empty() || target[0] != '/') {
      std::string relative = FolderOf(path);
      relative += '/';
      relative += target;
      target = std::move(relative);
    }
    path = std::move(target);
  }
  return false;
}

bool IsLink(FileSystem& fs, const std::string& name) {
  struct stat st;
  return fs.Lstat(name, &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

std::string ResolvedDataFilePath(FileSystem& fs, const std::string& name) {
  std::string target;
  return ResolveLinks(fs, name, target) ? target : name;
}

std::shared_ptr<const DataFolder> DataFolder::Open(FileSystem& fs, const std::string& name) {
  auto folder = std::make_shared<DataFolder>();
  folder->nameWasLink_ = IsLink(fs, name);
  folder->target_ = ResolvedDataFilePath(fs, name);
  folder->folderPath_ = FolderOf(folder->target_);
  // A folder that cannot be opened is reached by its path instead.
  (void)folder->folder_.Open(fs, folder->folderPath_, O_PATH | O_DIRECTORY | O_CLOEXEC);
  folder->fileName_ = folder->folder_.IsOpen() ? FileNameOf(folder->target_) : folder->target_;
  return folder;
}

std::string DataFolder::Beside(const std::string& name) const {
  if (folder_.IsOpen()) return name;
  std::string path = folderPath_;
  path += '/';
  path += name;
  return path;
}

std::string DataFolder::LinkChangedBecause(FileSystem& fs, const std::string& name) const {
  const bool link = IsLink(fs, name);
  if (link && !nameWasLink_) return "it is a symbolic link now";
  if (!link && nameWasLink_) return "it is no longer the symbolic link it was";
  if (link && ResolvedDataFilePath(fs, name) != target_) return "its symbolic link points elsewhere now";
  return {};
}

}  // namespace cadastro
