#include "FileStamp.h"

#include <xxhash.h>

namespace cadastro {
namespace {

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
