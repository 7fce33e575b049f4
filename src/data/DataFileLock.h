// DataFileLock: an advisory lock that every Cadastro program takes around its
// save of a data file, so that two saves of one register never interleave
// (two windows closed at the same moment each check the file, then replace
// it: without the lock the second check can come before the first rename).
//
// The lock is flock(2) on the folder that holds the data file (the file a
// symbolic link names, not the link). The data file itself cannot carry the
// lock, since a save replaces it by a new file; a lock file beside it would
// be one more file in the user's folder, left there for ever. Where the folder
// cannot be opened, the data file itself is locked instead.
#pragma once

#include <string>

#include "FileSystem.h"

namespace cadastro {

class DataFileLock {
 public:
  // Waits until the exclusive lock is granted. A lock that cannot be had at
  // all (neither the folder nor the file can be opened) is no lock: the
  // caller goes on, since the save itself then reports what is wrong.
  DataFileLock(FileSystem& fs, const std::string& name);
  ~DataFileLock();
  DataFileLock(const DataFileLock&) = delete;
  DataFileLock& operator=(const DataFileLock&) = delete;

  bool Held() const { return fd_ >= 0; }

 private:
  FileSystem& fs_;
  int fd_ = -1;
};

}  // namespace cadastro
