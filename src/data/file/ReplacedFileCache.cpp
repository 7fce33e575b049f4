#include "ReplacedFileCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace cadastro {
namespace {

// Below this a file's pages are evicted faster than a thread starts.
constexpr off_t kWorthDropping = off_t{4} << 20;

}  // namespace

ReplacedFileCache::ReplacedFileCache(int folder, const std::string& file) {
  // Opened directly, not through the file system the save is written
  // through: a hint that may fail is no step of the save, and the tests
  // that fail a save's steps one by one do not count it.
  const int descriptor = openat(folder, file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (descriptor < 0) return;
  struct stat st;
  if (fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kWorthDropping) {
    close(descriptor);
    return;
  }
  try {
    drop_ = std::thread([descriptor] {
      (void)posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
      close(descriptor);
    });
  } catch (const std::system_error&) {
    close(descriptor);  // no thread to be had: the rename evicts the pages
  }
}

ReplacedFileCache::~ReplacedFileCache() {
  if (drop_.joinable()) drop_.join();
}

}  // namespace cadastro
