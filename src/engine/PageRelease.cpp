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
    : begin_(reinterpret_cast<uintptr_t>(packet)), end_(reinterpret_cast<uintptr_t>(packet) + length) {}

void PageRelease::release(const void* begin, const void* end) const {
  if (begin_ == end_) return;
  const uintptr_t page = PageSize();
  const uintptr_t from = std::max(reinterpret_cast<uintptr_t>(begin), begin_);
  const uintptr_t to = std::min(reinterpret_cast<uintptr_t>(end), end_);
  const uintptr_t first = (from + page - 1) / page * page;
  const uintptr_t last = to / page * page;
  // A file mapping's pages are dropped, not lost: a later read faults them
  // back from the file. A failure leaves them resident, which is harmless.
  if (first < last) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

void ReleaseBehind::release(const void* at) {
  const uintptr_t to = reinterpret_cast<uintptr_t>(at);
  if (to <= from_) return;
  pages_.release(reinterpret_cast<const void*>(from_), at);
  // The page that holds `at` is whole only once the pass is past its end.
  from_ = std::max(begin_, to / PageSize() * PageSize());
}

const PageRelease& PageRelease::None() {
  static const PageRelease none;
  return none;
}

}  // namespace ds
