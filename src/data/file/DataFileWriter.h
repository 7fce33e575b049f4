// DataFileWriter: replacing the data file's content, in pieces.
//
// The usual way is atomic: the bytes go to a new temporary file beside the
// data file (named by TempFileName), which is then synced and renamed over
// the data file, and the folder synced. Until the rename, the previous file
// is untouched, and a failure (or destruction without a save) removes the
// temporary file.
//
// Two cases cannot be handled so, and the file is written in place instead:
// the folder does not permit a new file (a shared folder where only the file
// itself is writable: EACCES or EPERM), and the file has more than one hard
// link (a rename would cut the other names off it). In place, the content is
// asked for twice. The first time it is only measured and hashed, whole and
// in pieces (ContentDigest); then the old bytes are copied into a rollback
// journal (SaveJournal) that records those hashes, and room is reserved for
// the new length, so that a full disk fails before anything is overwritten.
// The second time it overwrites the file from its start in whole pages; the
// file is synced, cut to the new length, synced again, and the journal
// removed. With no place for the journal (a folder that takes no new file,
// and no writable state folder), the save is refused before anything is
// overwritten, and its message says so. A failure while
// overwriting puts the old bytes back at once; a kill or a crash leaves the
// journal, from which the next start or save puts them back. Neither the
// old nor the new content is ever held whole.
//
// Use:
//   DataFileWriter writer(fs, name);   // THROWS EFCreateError
//   writer.Save(content);              // THROWS EWriteError, or what `content` throws
// Every message names the file by `name` exactly as given.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ContentPieces.h"
#include "DataFolder.h"
#include "FileSystem.h"
#include "OwnedFile.h"

namespace cadastro {

// The owner and permission bits that a file written anew takes over from
// the file it stands in for. An owner of -1 is none to take over.
struct FileOwnership {
  mode_t permissions = 0666;
  uid_t owner = static_cast<uid_t>(-1);
  gid_t group = static_cast<gid_t>(-1);
};

class DataFileWriter {
 public:
  // Opens the way to replace the file `name` (symbolic links followed to the
  // file they name), in `place` when given (the folder as the data file was
  // read: every file of the save is made and renamed in it), first removing
  // the temporary files that killed saves of it left behind. The temporary file is created with the data file's
  // permission bits, so it is never readable by more people than the data
  // file. A file that does not exist (any more) is made with `former`, when
  // given: the owner and bits of the file as it was read; otherwise with
  // 0666 less the umask.
  // THROWS EFCreateError "Cannot create file <name>" when the file is a
  // folder, is read-only, or neither a temporary file nor the file itself
  // can be opened for writing. Nothing has changed then.
  DataFileWriter(FileSystem& fs, const std::string& name, std::shared_ptr<const DataFolder> place = {},
                 std::optional<FileOwnership> former = {});
  ~DataFileWriter();  // Abort() unless saved

  DataFileWriter(const DataFileWriter&) = delete;
  DataFileWriter& operator=(const DataFileWriter&) = delete;

  // Makes `content` the file's whole content, durably. What `content`
  // throws (a failed rendering) is passed on, and the previous file is then
  // as it was. THROWS EWriteError "Cannot write file <name>: <reason>",
  // after which the writer is aborted.
  // REQUIRES: neither saved nor aborted.
  void Save(const ContentPieces& content);

  // Gives up: closes and removes the temporary file, leaving the previous
  // file as it was. Never throws; does nothing after Save() or a previous
  // Abort().
  void Abort() noexcept;

 private:
  // False, with the reason in `error`, when no temporary file can be made.
  bool CreateTemp(int& error);
  void TakeOverOwnerAndMode();
  void SaveByRename(const ContentPieces& content);
  void SaveInPlace(const ContentPieces& content);
  // 0 or errno: room for `newSize` bytes, without a change of the old ones.
  int ReserveInPlace(off_t oldSize, off_t newSize);
  [[noreturn]] void Fail(int error);
  [[noreturn]] void FailBecause(const std::string& reason);

  FileSystem& fs_;
  std::string name_;
  std::shared_ptr<const DataFolder> place_;
  std::string temp_;  // its name for the calls in place_
  struct stat previous_ {};
  bool existed_ = false;
  std::optional<FileOwnership> takeOver_;  // what the new file is given
  bool inPlace_ = false;
  OwnedFile file_;
  bool open_ = false;
};

}  // namespace cadastro
