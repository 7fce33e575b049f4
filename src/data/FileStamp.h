// FileStamp: what a data file was when it was read, so that a later look can
// tell whether anyone changed it since: its identity (device, inode, size,
// modification and status-change times) and a hash of its bytes.
//
// The identity alone can miss a change: a program that rewrites the file in
// place within one tick of the file system's clock leaves size and times as
// they were. So an unchanged identity is trusted only for a file whose last
// change lies well before it was read (as version-control tools treat
// "racily clean" files); otherwise the bytes are hashed again.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <vector>

#include "ContentHasher.h"
#include <memory>

namespace cadastro {

class DataFolder;

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec statusChanged{};

  static FileIdentity Of(const struct stat& st);
  bool operator==(const FileIdentity& other) const;
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// The hash of a file's bytes (XXH3, 64 bits): it tells an unchanged file from
// a changed one, not a trusted file from a forged one.
uint64_t HashOfBytes(const uint8_t* bytes, size_t size);

// The hash a stamp keeps of the bytes read, and that the bytes seen again
// at the save are compared by: XXH3 of each 4 MiB block, hashed on several
// threads for a large file, then XXH3 of those hashes and the length. It is
// never stored, so it may change from one version to the next. `hashed`,
// when given, hears of each block [begin, end) once it is hashed, from the
// thread that hashed it (a mapped file lets go of its pages then); it must
// not throw.
uint64_t HashOfReadBytes(const uint8_t* bytes, size_t size,
                         const std::function<void(size_t begin, size_t end)>& hashed = {});

// HashOfReadBytes of a content that arrives in pieces of any size, never
// held whole (a file read again at the save).
class ReadBytesHasher {
 public:
  ReadBytesHasher();  // THROWS std::bad_alloc
  void Add(const uint8_t* bytes, size_t size);
  uint64_t Value() const;

 private:
  ContentHasher block_;  // of the block being filled
  size_t inBlock_ = 0;
  uint64_t size_ = 0;
  std::vector<uint64_t> hashes_;  // of the blocks filled
};

struct FileStamp {
  // False: there was no data file (no entry of that name, or a folder).
  bool present = false;
  bool folder = false;  // a folder of that name was in the data file's place
  // False when the file changed while it was read: then only the hash
  // tells whether it is the same later.
  bool identityKnown = false;
  FileIdentity identity;
  uint64_t hash = 0;
  timespec readAt{};  // when the reading began, by the real-time clock
  mode_t permissions = 0;  // the file's permission bits
  uid_t owner = static_cast<uid_t>(-1);  // and its owner, to make it anew with
  gid_t group = static_cast<gid_t>(-1);
  // The folder it was read in, held open for the save (null: resolved
  // again then).
  std::shared_ptr<const DataFolder> place;

  // True when `now` (the file's identity at a later look) proves without
  // reading it that the file is still the one stamped.
  bool IdentityProvesUnchanged(const FileIdentity& now) const;
};

}  // namespace cadastro
