// MappedHash: the stamp's hash of a mapped register (HashOfReadBytes), made
// while the engine reads the same mapping.
//
// The hash and the engine's reading are each a pass over every page of the
// file, and one after the other they add up; the reading, though, leaves
// CPUs idle in its parts that run on one thread. So the hash is made on a
// thread of its own at a lower priority than the reading's threads: on a
// machine of few CPUs it takes only the time the reading leaves idle and
// never delays it. What is left of it when the reading is done is shared
// by the thread that waits for it, at that thread's own priority.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <thread>

#include "FileStamp.h"

namespace cadastro {

class MappedFile;

class MappedHash {
 public:
  // Starts hashing the first `size` bytes of `mapping`, which must outlive
  // this; each block is let go of (MappedFile::Release) once hashed.
  // THROWS std::bad_alloc
  MappedHash(const MappedFile& mapping, size_t size);
  // Waits for the blocks under way.
  ~MappedHash();
  MappedHash(const MappedHash&) = delete;
  MappedHash& operator=(const MappedHash&) = delete;

  // The hash, once every block is hashed; nothing when the file was cut
  // short meanwhile, as the hash is then not of the file's bytes.
  std::optional<uint64_t> Wait();

 private:
  // Hashes the blocks no one has taken yet.
  void TakeBlocks();

  const MappedFile& mapping_;
  BlockHashes hashes_;
  std::atomic<size_t> next_{0};
  std::thread background_;  // none when none could be started
};

}  // namespace cadastro
