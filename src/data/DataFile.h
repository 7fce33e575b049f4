// DataFile: reading and writing the client table's data file.
//
// Reading takes the whole file at once, as large as it was when opened and
// never more; the file is not held open (its descriptor is an OwnedFile).
// A large regular file can be read through a mapping instead of a copy
// (FileContent), which holds the file until it is let go. Writing goes through DataFileWriter (atomic replacement,
// or in place where no new file can be made).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FileSystem.h"

namespace cadastro {

// Judges the first bytes of a non-empty file before the rest is read, and
// throws to refuse them. Sees between 1 and 64 bytes (fewer only when the
// file is that short).
using StartCheck = std::function<void(const uint8_t* bytes, size_t length)>;

// The file's whole content, or nothing when it does not exist (no entry of
// that name, or the entry is a directory). At most the size the file had
// when it was opened is read, into memory no larger than that.
// THROWS EFOpenError "Cannot open file <name>" when it exists but cannot be
// opened, EFOpenError "Cannot read file <name>: <reason>" when reading fails
// (ENOMEM: no memory for the file's size; EFBIG: a file that is not a regular
// file, such as a device, goes on beyond 64 MiB), and whatever `checkStart`
// throws.
std::optional<std::vector<uint8_t>> ReadDataFile(FileSystem& fs, const std::string& name,
                                                 const StartCheck& checkStart = {});

// The same for the file `file` of the open folder `dir` (see
// FileSystem::OpenAt); `name` is the data file's name for the messages.
std::optional<std::vector<uint8_t>> ReadDataFileAt(FileSystem& fs, int dir, const std::string& file,
                                                   const std::string& name, const StartCheck& checkStart = {});

class MappedFile;

// A data file's content as read: bytes in memory, or the first Size() bytes
// of a read-only mapping of the file (MappedFile), whose pages a reader may
// let go of as it is done with them.
class FileContent {
 public:
  FileContent();
  explicit FileContent(std::vector<uint8_t> bytes);
  FileContent(std::unique_ptr<MappedFile> mapping, size_t size);
  FileContent(FileContent&&) noexcept;
  FileContent& operator=(FileContent&&) noexcept;
  ~FileContent();

  const uint8_t* Data() const;
  size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  // The mapping the content lies in; null for bytes in memory.
  const MappedFile* Mapping() const { return mapping_.get(); }
  // The content in memory: the bytes read, or a copy of the mapping's.
  std::vector<uint8_t> TakeBytes() &&;
  // Lets go of the bytes or the mapping; the content is empty afterwards.
  // The file's cached pages stay: a session that changes nothing leaves
  // the file as it is, for the next start to read from the cache, and a
  // save drops them as it replaces the file (ReplacedFileCache).
  void Release();

 private:
  std::vector<uint8_t> bytes_;
  std::unique_ptr<MappedFile> mapping_;
  size_t size_ = 0;
};

// Reads as ReadDataFileAt does, except that a regular file of a few
// megabytes or more is mapped (MappedFile) rather than copied, where that can
// be done. What is mapped obeys the same rules: the size at the opening, and
// for an XML start the end of the 64 KiB piece that holds the first NUL.
// A mapped file that is cut short while this reads it is read as
// ReadDataFileAt reads it.
std::optional<FileContent> ReadDataFileContentAt(FileSystem& fs, int dir, const std::string& file,
                                                 const std::string& name, const StartCheck& checkStart = {});

// Replaces the file's content with `bytes`: DataFileWriter, all at once.
// THROWS EFCreateError "Cannot create file <name>" when the file cannot be
// created (a read-only file, a directory of that name, a new file in a
// folder without write permission) and EWriteError "Cannot write file <name>: <reason>" when
// a later step fails. The previous file is then left whole, except in place
// (see DataFileWriter).
void WriteDataFile(FileSystem& fs, const std::string& name, const uint8_t* bytes, size_t size);
void WriteDataFile(FileSystem& fs, const std::string& name, const std::vector<uint8_t>& bytes);

// The form a file of that name is written in: DS_FORM_XML when the name's
// extension (from the last ".", when no "\", ":" or "/" follows it) is ".xml"
// in any case of A to Z, DS_FORM_BINARY otherwise.
int StreamFormForFileName(const std::string& name);

}  // namespace cadastro
