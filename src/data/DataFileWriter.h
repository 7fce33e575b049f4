// DataFileWriter: replacing the data file's content, in pieces.
//
// The usual way is atomic: the bytes go to a new temporary file beside the
// data file (named by TempFileName), which Commit() syncs and renames over
// the data file, then syncs the folder. Until the rename, the previous file
// is untouched, and Abort() (or destruction without Commit) removes the
// temporary file.
//
// Two cases cannot be handled so, and the file is written in place instead:
// the folder does not permit a new file (a shared folder where only the file
// itself is writable: EACCES or EPERM), and the file has more than one hard
// link (a rename would cut the other names off it). In place, Write() overwrites the file
// from its start and Commit() syncs, truncates it to the bytes written and
// syncs again. A failure then may leave the file partly overwritten.
//
// Use:
//   DataFileWriter writer(fs, name);   // THROWS EFCreateError
//   writer.Write(bytes, size);         // any number of times; THROWS EWriteError
//   writer.Commit();                   // THROWS EWriteError
// Every message names the file by `name` exactly as given.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "FileSystem.h"

namespace cadastro {

// The path of the file that a save of `name` replaces: symbolic links
// followed to the file they name (a dangling link to the path it names).
// `name` itself when the links cannot be followed.
std::string ResolvedDataFilePath(FileSystem& fs, const std::string& name);

class DataFileWriter {
 public:
  // Opens the way to replace the file `name` (symbolic links followed to the
  // file they name), first removing the temporary files that killed saves of
  // it left behind. The temporary file is created with the data file's
  // permission bits (0666 less the umask for a new file), so it is never
  // readable by more people than the data file.
  // THROWS EFCreateError "Cannot create file <name>" when the file is a
  // folder, is read-only, or neither a temporary file nor the file itself
  // can be opened for writing. Nothing has changed then.
  DataFileWriter(FileSystem& fs, const std::string& name);
  ~DataFileWriter();  // Abort() unless committed

  DataFileWriter(const DataFileWriter&) = delete;
  DataFileWriter& operator=(const DataFileWriter&) = delete;

  // Appends `size` bytes. THROWS EWriteError "Cannot write file <name>:
  // <reason>", after which the writer is aborted.
  // REQUIRES: neither committed nor aborted.
  void Write(const uint8_t* bytes, size_t size);

  // Makes the bytes written the file's whole content, durably.
  // THROWS EWriteError as Write() does.
  // REQUIRES: neither committed nor aborted.
  void Commit();

  // Gives up: closes and removes the temporary file, leaving the previous
  // file as it was (in place: as far as it was overwritten). Never throws;
  // does nothing after Commit() or a previous Abort().
  void Abort() noexcept;

 private:
  // False, with the reason in `error`, when no temporary file can be made.
  bool CreateTemp(const std::string& folder, int& error);
  void TakeOverOwnerAndMode();
  [[noreturn]] void Fail(int error);

  FileSystem& fs_;
  std::string name_;
  std::string target_;
  std::string temp_;
  struct stat previous_ {};
  bool existed_ = false;
  bool inPlace_ = false;
  int fd_ = -1;
  size_t written_ = 0;
  bool open_ = false;
};

}  // namespace cadastro
