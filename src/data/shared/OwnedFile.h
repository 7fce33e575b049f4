// OwnedFile: one open file descriptor of the data layer, owned. It is the one
// place where bytes are read or written whole, a file synced and a
// descriptor closed: closed by Close() or, when the caller failed before
// that, on destruction (the result then ignored). Every call returns 0 or
// the errno of its failure, so a caller reports one reason and never closes
// a descriptor by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "FileSystem.h"

namespace cadastro {

class OwnedFile {
 public:
  OwnedFile() = default;
  ~OwnedFile();
  OwnedFile(OwnedFile&& other) noexcept : fs_(other.fs_), fd_(other.fd_) { other.fd_ = -1; }
  OwnedFile& operator=(OwnedFile&& other) noexcept;
  OwnedFile(const OwnedFile&) = delete;
  OwnedFile& operator=(const OwnedFile&) = delete;

  // Opens `path`, or `name` in the open folder `dir` (see FileSystem::OpenAt), in place
  // of the file held so far; 0, or the errno of the failure (no file then).
  int Open(FileSystem& fs, const std::string& path, int flags, mode_t mode = 0);
  int OpenAt(FileSystem& fs, int dir, const std::string& name, int flags, mode_t mode = 0);

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

  // Writes all `size` bytes, retrying after a signal; a write that makes no
  // progress is a full device (ENOSPC).
  int WriteAll(const uint8_t* bytes, size_t size);
  // Reads until `count` bytes are in or the file ends; `done` tells how many.
  int ReadUpTo(uint8_t* buffer, size_t count, size_t& done);
  int Sync();
  int Close();

 private:
  // Takes `fd` (which may be -1: no file) over.
  OwnedFile(FileSystem& fs, int fd) : fs_(&fs), fd_(fd) {}
  // Holds `fd` in place of the file so far; 0, or the errno of the open
  // that gave no descriptor.
  int Hold(FileSystem& fs, int fd);

  FileSystem* fs_ = nullptr;
  int fd_ = -1;
};

// The same loops for a descriptor the caller owns elsewhere.
int WriteAll(FileSystem& fs, int fd, const uint8_t* bytes, size_t size);
int ReadUpTo(FileSystem& fs, int fd, uint8_t* buffer, size_t count, size_t& done);

// Syncs `folder`, so that a name created, renamed or removed in it survives
// a crash. 0 also when the folder's file system cannot sync a folder
// (EINVAL); otherwise the errno of opening or syncing it.
int SyncFolder(FileSystem& fs, const std::string& folder);
// The same for the folder `name` of the open folder `dir` (see OpenAt).
int SyncFolderAt(FileSystem& fs, int dir, const std::string& name);

}  // namespace cadastro
