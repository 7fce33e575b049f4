// SaveJournal: the rollback journal of a save in place (a data file with
// several hard links, or in a folder that takes no new file), which
// overwrites the old bytes of the register themselves.
//
// Before the first old byte is overwritten, a complete copy of the old bytes
// is written and synced: beside the data file as ".<name>.journal", where
// anyone who opens the file by that name finds it, or in the user's state
// folder as "<device>-<inode>.journal" (hexadecimal), where the user finds
// it by any name of the file: there first for a file of several names
// (hard links), and for any file whose folder takes no new file. A runtime
// folder is no place for it: it is gone at the next login, and the journal
// must outlast a crash. The journal is written under a name of its own
// (".new" added) and renamed into place once synced, so a journal found at
// its name was complete when it was written. It is removed only once the
// new bytes are synced. A save cut short (killed, a crash, a full disk)
// leaves it behind, and the next start or save of that file puts the old
// bytes back (RecoverInterruptedSave).
//
// Layout, little-endian 64-bit words: "CDSJRNL2", a random save id of 16
// bytes, device, inode, old size, new size, hash of the new bytes, piece
// size, piece count; the hash of each piece of the new bytes
// (ContentDigest); the old bytes; the hash (XXH3-64) of all before it.
// The earlier layout, "CDSJRNL1", device, inode, old size, new size, hash of
// the new bytes, the old bytes and their hash, is still read.
//
// A journal is trusted only when it is this user's own: a regular file of
// one name, owned by the effective user, mode 0600 (an earlier journal may
// be readable by others). Another user's journal is never applied, and
// while it is there the register is neither read nor saved: only its owner
// can tell whether it belongs to the file. One of ours is applied only to
// the file it was written for, in the state a save leaves it when it is cut
// short: the device and inode it names, a length between the old and the new
// one, and every piece holding the old bytes or the new ones at its place.
// Any other journal of ours is set aside, renamed beside itself with the
// time added, and the file is left as it is. A journal is never removed
// unless it has done its work or the file holds the old or the new content
// whole.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ContentDigest.h"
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
  static constexpr size_t kSaveIdBytes = 16;

  // The journal of the data file in `folder`, not written yet.
  // REQUIRES: `folder` outlives it.
  SaveJournal(FileSystem& fs, const DataFolder& folder);

  // Copies the old content of `dataFd` (an open descriptor of the data file,
  // whose status is `data`) into a new journal, with what `next` records
  // of the new content, and syncs it. Returns "", or why no journal could
  // be written (as the reason of "Cannot write file <name>: <reason>"), and
  // then no journal is left.
  std::string Write(int dataFd, const struct stat& data, const ContentDigest& next);

  // Puts the journal's old bytes back into `dataFd` and syncs it. 0 or errno
  // (EIO also when the journal at its place is no longer the one written).
  int RollBack(int dataFd);

  // Removes the journal (best effort: a journal left over is recognised as
  // done by the next look, since the file then holds the new bytes).
  void Remove();

  const std::string& Path() const { return place_.shown; }

 private:
  int WriteAt(const JournalPlace& place, int dataFd, const struct stat& data, const ContentDigest& next);

  FileSystem& fs_;
  const DataFolder& folder_;
  JournalPlace place_{};
  uint8_t saveId_[kSaveIdBytes] = {};
  bool written_ = false;
};

struct Recovery {
  // Sentences for the user: a file put back, a journal set aside or kept.
  std::string notice;
  // When not empty, the register must be neither read nor saved, and this
  // says why, naming the journal (as the reason of "Cannot read file
  // <name>: <reason>").
  std::string refusal;
};

// Looks for a journal of the data file in `folder` (named `name` for people)
// left by a save cut short, and puts the old bytes back where the file is
// neither its old nor its new content; a journal written only in part is
// removed. See above for which journals are trusted.
// REQUIRES: the caller holds the data file's exclusive lock.
Recovery RecoverInterruptedSave(FileSystem& fs, const DataFolder& folder, const std::string& name);

// Whether a journal of the data file in `folder` may exist, checked without
// a lock.
bool InterruptedSaveMayExist(FileSystem& fs, const DataFolder& folder);

// The journals of the data file in `folder` that were set aside, beside it
// and in the user's state folder, by their paths for people, in name order.
// Each holds the register as it was before a save.
std::vector<std::string> SetAsideJournals(FileSystem& fs, const DataFolder& folder);

}  // namespace cadastro
