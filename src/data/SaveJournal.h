// SaveJournal: the rollback journal of a save in place (a data file with
// several hard links, or in a folder that takes no new file), which
// overwrites the old bytes of the register themselves.
//
// Before the first old byte is overwritten, a complete copy of the old bytes
// is written and synced: beside the data file as ".<name>.journal", where
// anyone who opens the file by that name finds it, or in the user's state
// folder as "<device>-<inode>.journal" (hexadecimal), where the user finds
// it by any name of the file: there first for a file of several names
// (hard links), and for any file whose folder takes no new file. It is removed only once the new bytes are synced. A
// save cut short (killed, a crash, a full disk) leaves it behind, and the next start or save of that file puts the old
// bytes back (RecoverInterruptedSave), unless the file holds the whole new content already.
//
// Layout, little-endian 64-bit words: "CDSJRNL1", device, inode, old size,
// new size, hash of the new bytes; the old bytes; their hash (XXH3-64). A
// journal cut short fails its hash: it was never complete, so the data file
// was not touched yet, and it is only removed.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "DataFolder.h"
#include "FileSystem.h"

namespace cadastro {

// Where a journal lies: a name for the *At calls of FileSystem in `dir`, the
// name of its folder for them, and its path for people.
struct JournalPlace {
  int dir;
  std::string name;
  std::string folder;
  std::string shown;
};

class SaveJournal {
 public:
  // The journal of the data file in `folder`, not written yet.
  // REQUIRES: `folder` outlives it.
  SaveJournal(FileSystem& fs, const DataFolder& folder);

  // Copies the old content of `dataFd` (an open descriptor of `target`
  // whose status is `data`) into a new journal and syncs it. Returns 0, or
  // the errno of the failure, and then no journal is left.
  int Write(int dataFd, const struct stat& data, uint64_t newSize, uint64_t newHash);

  // Puts the journal's old bytes back into `dataFd` and syncs it. 0 or errno.
  int RollBack(int dataFd);

  // Removes the journal (best effort: a journal left over is recognised as
  // done by the next look, since the file then holds the new bytes).
  void Remove();

  const std::string& Path() const { return place_.shown; }

 private:
  int WriteAt(const JournalPlace& place, int dataFd, const struct stat& data, uint64_t newSize, uint64_t newHash);

  FileSystem& fs_;
  const DataFolder& folder_;
  JournalPlace place_{};
  bool written_ = false;
};

// Looks for a journal of the data file in `folder` left by a save cut short. When the file is neither its old nor its
// new content, the old bytes are put back. A journal that is incomplete,
// done with or of another file is removed.
// Returns a sentence for the terminal when the file was put back, "" when
// there was nothing to do. A file that cannot be put back (no permission)
// keeps its journal, for a later start by someone who may.
// REQUIRES: the caller holds the data file's exclusive lock.
std::string RecoverInterruptedSave(FileSystem& fs, const DataFolder& folder, const std::string& name);

// Whether a journal of the data file in `folder` may exist, checked without
// a lock.
bool InterruptedSaveMayExist(FileSystem& fs, const DataFolder& folder);

}  // namespace cadastro
