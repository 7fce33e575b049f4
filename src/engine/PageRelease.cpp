/*
 * Clips a finished stretch of bytes to the mapped packet and drops its whole pages, while a pass
 * remembers where its next stretch starts.
 */
#include "PageRelease.h"

#include <algorithm>

#include "WholePages.h"

namespace ds {

PageRelease::PageRelease(const void* packet, size_t length)
    : begin_(static_cast<const char*>(packet)), end_(static_cast<const char*>(packet) + length) {}

void PageRelease::release(const void* begin, const void* end) const {
  // Two null ends, as in None(), stop here, so ordinary memory never reaches DropWholePages.
  if (begin_ == end_) return;
  const char* from = std::max(static_cast<const char*>(begin), begin_);
  const char* to = std::min(static_cast<const char*>(end), end_);
  if (from >= to) return;
  pages::DropWholePages(from, to);
}

void ReleaseBehind::release(const void* at) {
  const char* to = static_cast<const char*>(at);
  if (to <= from_) return;
  // With 4096-byte pages, reaching address 10000 puts from_ back to 8192, so the next call covers
  // that page from its start.
  pages_.release(from_, to);
  // The page that holds `at` is whole only once the pass is past its end.
  from_ = std::max(begin_, to - reinterpret_cast<uintptr_t>(to) % pages::PageSize());
}

const PageRelease& PageRelease::None() {
  static const PageRelease none;
  return none;
}

}  // namespace ds
