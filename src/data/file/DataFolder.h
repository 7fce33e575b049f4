// DataFolder: the folder of a data file, resolved once and held open, so
// that a later save looks at, creates, renames and removes its files in that
// very folder (openat, renameat), whatever becomes of the names on the way
// to it meanwhile: a folder swapped for a symbolic link does not send the
// register elsewhere.
//
// It is opened with O_PATH, which needs no read permission on the folder.
// Where even that fails, Descriptor() is AT_FDCWD and the names are whole
// paths, so that every call reads the same either way.
#pragma once

#include <fcntl.h>

#include <memory>
#include <string>

#include "FileSystem.h"
#include "OwnedFile.h"

namespace cadastro {

class DataFolder {
 public:
  // Follows the symbolic links of `name` to the file they lead to (a
  // dangling link to the path it names) and opens that file's folder.
  static std::shared_ptr<const DataFolder> Open(FileSystem& fs, const std::string& name);

  // The folder, for the *At calls of FileSystem.
  int Descriptor() const { return folder_.IsOpen() ? folder_.Descriptor() : AT_FDCWD; }
  // The data file's name for those calls.
  const std::string& FileName() const { return fileName_; }
  // Another file of the folder, for those calls ("." for the folder itself).
  std::string Beside(const std::string& name) const;

  // The path of the data file the links led to, as it was resolved.
  const std::string& Target() const { return target_; }
  // Whether the name given was a symbolic link.
  bool NameWasLink() const { return nameWasLink_; }

  // Why `name` no longer leads where it led when the folder was opened (it
  // became a symbolic link, or its link points elsewhere now); "" when it
  // still does.
  std::string LinkChangedBecause(FileSystem& fs, const std::string& name) const;

 private:
  OwnedFile folder_;
  std::string folderPath_;
  std::string fileName_;
  std::string target_;
  bool nameWasLink_ = false;
};

// The path of the file that a save of `name` replaces: symbolic links
// followed to the file they name (a dangling link to the path it names).
// `name` itself when the links cannot be followed.
std::string ResolvedDataFilePath(FileSystem& fs, const std::string& name);

}  // namespace cadastro
