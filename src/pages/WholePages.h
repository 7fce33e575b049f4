// Letting go of the whole pages inside a stretch of memory: of a read-only
// file mapping, whose pages come back from the file if they are read again,
// or of a list's room that no element uses, which comes back as zeros. A
// page only partly inside the stretch stays, since the rest of it may be in
// use. A hint only: a failure leaves the pages resident, which is harmless.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace pages {

inline uintptr_t PageSize() {
  static const uintptr_t size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// Drops the whole pages of [begin, end).
inline void DropWholePages(const void* begin, const void* end) {
  const char* from = static_cast<const char*>(begin);
  const char* to = static_cast<const char*>(end);
  if (from >= to) return;
  const uintptr_t page = PageSize();
  const char* first = from + (page - reinterpret_cast<uintptr_t>(from) % page) % page;
  const char* last = to - reinterpret_cast<uintptr_t>(to) % page;
  if (first < last) (void)madvise(const_cast<char*>(first), static_cast<size_t>(last - first), MADV_DONTNEED);
}

}  // namespace pages
