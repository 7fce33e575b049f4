#include "FileStamp.h"

#include <xxhash.h>

#include <algorithm>
#include <vector>

#include "ParallelBlocks.h"

namespace cadastro {
namespace {

// The blocks HashOfReadBytes hashes one by one.
constexpr size_t kHashBlock = size_t{4} << 20;

// Longer than any tick of a file system's clock and any lag between that
// clock and the real-time clock read here.
constexpr time_t kRacyWindowSeconds = 2;

bool Same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

FileIdentity FileIdentity::Of(const struct stat& st) {
  FileIdentity id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.modified = st.st_mtim;
  id.statusChanged = st.st_ctim;
  return id;
}

bool FileIdentity::operator==(const FileIdentity& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         Same(modified, other.modified) && Same(statusChanged, other.statusChanged);
}

uint64_t HashOfBytes(const uint8_t* bytes, size_t size) { return XXH3_64bits(bytes, size); }

uint64_t HashOfReadBytes(const uint8_t* bytes, size_t size, const std::function<void(size_t, size_t)>& hashed) {
  std::vector<uint64_t> hashes((size + kHashBlock - 1) / kHashBlock + 1);
  ForEachBlock(size, kHashBlock, [&](size_t index, size_t begin, size_t end) {
    hashes[index] = XXH3_64bits(bytes + begin, end - begin);
    if (hashed) hashed(begin, end);
  });
  hashes.back() = size;
  return XXH3_64bits(hashes.data(), hashes.size() * sizeof hashes[0]);
}

ReadBytesHasher::ReadBytesHasher() = default;

void ReadBytesHasher::Add(const uint8_t* bytes, size_t size) {
  size_ += size;
  while (size > 0) {
    const size_t taken = std::min(size, kHashBlock - inBlock_);
    block_.Add(bytes, taken);
    inBlock_ += taken;
    bytes += taken;
    size -= taken;
    if (inBlock_ == kHashBlock) {
      hashes_.push_back(block_.Value());
      block_ = ContentHasher();
      inBlock_ = 0;
    }
  }
}

uint64_t ReadBytesHasher::Value() const {
  std::vector<uint64_t> hashes = hashes_;
  if (inBlock_ > 0) hashes.push_back(block_.Value());
  hashes.push_back(size_);
  return XXH3_64bits(hashes.data(), hashes.size() * sizeof hashes[0]);
}

bool FileStamp::IdentityProvesUnchanged(const FileIdentity& now) const {
  if (!present || !identityKnown || now != identity) return false;
  // A change in the same tick as the last one before the reading would keep
  // the times: only a file untouched for a while before it was read is safe.
  const timespec& last = identity.statusChanged.tv_sec > identity.modified.tv_sec
                             ? identity.statusChanged
                             : identity.modified;
  return last.tv_sec + kRacyWindowSeconds < readAt.tv_sec;
}

}  // namespace cadastro
