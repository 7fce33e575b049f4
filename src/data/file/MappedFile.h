// MappedFile: a read-only mapping of a regular file, so that a large data
// file is read without a copy of it in memory, its pages let go of as the
// reading is done with them.
//
// A file that another program cuts short while it is mapped would end the
// process with SIGBUS at the first read past its new end. Every mapping is
// guarded against that: a process-wide SIGBUS handler puts zero pages in
// place of the rest of the mapping that faulted and marks it cut short, so
// the reading goes on over zeros; its owner then throws that reading away
// and reads the file again in memory. A fault anywhere else goes on to the
// handler that was there before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "FileSystem.h"

namespace cadastro {

class MappedFile {
 public:
  // Maps the first `size` bytes (more than 0) of the open regular file `fd`,
  // which the caller may close at once: the mapping holds no descriptor.
  // Null when no mapping can be made (or guarded); the file is then read as
  // any other.
  static std::unique_ptr<MappedFile> Map(FileSystem& fs, int fd, size_t size);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  // True once a read found the file shorter than it was mapped: everything
  // read since may be zeros instead of the file's bytes.
  bool CutShort() const;
  // Lets go of the whole pages inside bytes [begin, end); a later read
  // brings them back from the file.
  void Release(size_t begin, size_t end) const;

 private:
  MappedFile(FileSystem& fs, uint8_t* data, size_t size, int guard);

  FileSystem& fs_;
  uint8_t* data_;
  size_t size_;
  int guard_;  // the SIGBUS guard's slot
};

}  // namespace cadastro
