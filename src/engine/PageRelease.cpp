#include "PageRelease.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace ds {
namespace {

uintptr_t PageSize() {
  static const uintptr_t size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

PageRelease::PageRelease(const void* packet, size_t length)
    : begin_(static_cast<const char*>(packet)), end_(static_cast<const char*>(packet) + length) {}

void PageRelease::release(const void* begin, const void* end) const {
  if (begin_ == end_) return;
  const char* from = std::max(static_cast<const char*>(begin), begin_);
  const char* to = std::min(static_cast<const char*>(end), end_);
  if (from >= to) return;
  const uintptr_t page = PageSize();
  const char* first = from + (page - reinterpret_cast<uintptr_t>(from) % page) % page;
  const char* last = to - reinterpret_cast<uintptr_t>(to) % page;
  // A file mapping's pages are dropped, not lost: a later read faults them
  // back from the file. A failure leaves them resident, which is harmless.
  if (first < last) (void)madvise(const_cast<char*>(first), static_cast<size_t>(last - first), MADV_DONTNEED);
}

void ReleaseBehind::release(const void* at) {
  const char* to = static_cast<const char*>(at);
  if (to <= from_) return;
  pages_.release(from_, to);
  // The page that holds `at` is whole only once the pass is past its end.
  from_ = std::max(begin_, to - reinterpret_cast<uintptr_t>(to) % PageSize());
}

const PageRelease& PageRelease::None() {
  static const PageRelease none;
  return none;
}

}  // namespace ds
