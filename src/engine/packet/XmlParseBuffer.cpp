// A large parse buffer is mapped on its own and asks for huge pages: touching
// a hundred megabytes page by page costs more than the copy itself.
#include "XmlParseBuffer.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace ds {
namespace xml {

XmlParseBuffer::XmlParseBuffer(size_t size) : size_(size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr size_t kMapFrom = 4u << 20;
  if (size >= kMapFrom) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      madvise(p, size, MADV_HUGEPAGE);  // a hint; without it the pages are merely smaller
      data_ = static_cast<char*>(p);
      mapped_ = true;
      return;
    }
  }
#endif
  data_ = new char[size];
}

XmlParseBuffer::~XmlParseBuffer() {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (mapped_) {
    munmap(data_, size_);
    return;
  }
#endif
  delete[] data_;
}

void ReturnParseMemory(size_t packet_length) {
#ifdef __GLIBC__
  // A document parsed whole (one whose rows could not be sliced) leaves a
  // tree's many small pages below the table's own small blocks in the heap,
  // where the allocator cannot give them back by itself. Small documents
  // leave too little behind to be worth the walk over the heap.
  constexpr size_t kTrimFrom = 1 << 20;
  if (packet_length >= kTrimFrom) malloc_trim(0);
#else
  (void)packet_length;
#endif
}

}  // namespace xml
}  // namespace ds
