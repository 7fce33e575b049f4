// DataFileLock: an advisory lock that every Cadastro program takes around its
// save of a data file, so that two saves of one register never interleave
// (two windows closed at the same moment each check the file, then replace
// it: without the lock the second check can come before the first rename),
// and, shared, around the reading at a start, so that a start never reads
// a file that a save is overwriting in place.
//
// The lock is flock(2) on something every save agrees on and no save
// replaces:
//  - the folder that holds the data file (the file a symbolic link names,
//    not the link), where it can be opened;
//  - where it cannot be opened (a folder with write and search permission
//    but no read permission), a lock file beside the data file,
//    ".<name>.lock", made once and left there;
//  - where neither can be had (nothing can be created in the folder either),
//    the data file itself: a save there is made in place, so it is never
//    replaced either.
#pragma once

#include <string>

#include "DataFolder.h"
#include "FileSystem.h"
#include "OwnedFile.h"

namespace cadastro {

class DataFileLock {
 public:
  enum class Mode { kShared, kExclusive };

  // Waits until the lock is granted. A lock that cannot be had at all is no
  // lock: the caller goes on, since the save or the reading itself then
  // reports what is wrong.
  DataFileLock(FileSystem& fs, const std::string& name, Mode mode = Mode::kExclusive);
  // The same in the data file's folder as it was opened.
  DataFileLock(FileSystem& fs, const DataFolder& folder, Mode mode = Mode::kExclusive);
  DataFileLock(const DataFileLock&) = delete;
  DataFileLock& operator=(const DataFileLock&) = delete;

  bool Held() const { return file_.IsOpen(); }

 private:
  // Closing the only descriptor releases the lock.
  OwnedFile file_;
};

// The name of the lock file of a data file named `base`, in its folder.
std::string LockFileName(const std::string& base);

}  // namespace cadastro
