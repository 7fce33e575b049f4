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
//    ".<name>.lock", made once and left there. It may belong to anyone, but
//    it must be a regular file: anything else of that name (a FIFO, a
//    folder, a link) is refused, never opened in a way that could block.
// The data file itself is never locked: a save may replace it, and a lock
// on a replaced file keeps no one out.
//
// A lock someone else holds is asked for again and again, without waiting in
// the kernel, for at most kPatience; after the first second the wait is
// announced on standard error. A lock not granted by then is not held, and
// Problem() says why.
#pragma once

#include <chrono>
#include <string>

#include "DataFolder.h"
#include "FileSystem.h"
#include "OwnedFile.h"

namespace cadastro {

class DataFileLock {
 public:
  enum class Mode { kShared, kExclusive };

  // How long a lock held by someone else is waited for.
  static constexpr std::chrono::seconds kPatience{10};

  // Takes the lock, waiting at most kPatience for another program to let
  // go of it.
  DataFileLock(FileSystem& fs, const std::string& name, Mode mode = Mode::kExclusive);
  // The same in the data file's folder as it was opened.
  DataFileLock(FileSystem& fs, const DataFolder& folder, Mode mode = Mode::kExclusive);
  DataFileLock(const DataFileLock&) = delete;
  DataFileLock& operator=(const DataFileLock&) = delete;

  bool Held() const { return file_.IsOpen(); }
  // Why the lock is not held, as a clause that names the lock ("it is
  // locked by another program (the lock on /srv/office)", "the lock file
  // /srv/office/.cadastro.xml.lock is not a regular file"); "" when held.
  const std::string& Problem() const { return problem_; }
  // Whether a reading may go on without the lock: where the lock file is
  // missing and cannot be made, or may not be opened, no save can hold it
  // either (a save without the lock is refused).
  bool ReadingMayGoOn() const { return file_.IsOpen() || mayReadUnlocked_; }

 private:
  // Closing the only descriptor releases the lock.
  OwnedFile file_;
  std::string problem_;
  bool mayReadUnlocked_ = false;
};

// The name of the lock file of a data file named `base`, in its folder.
std::string LockFileName(const std::string& base);

}  // namespace cadastro
