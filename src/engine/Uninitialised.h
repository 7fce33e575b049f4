// Vectors whose resize() leaves new elements uninitialised, for lists that
// are sized for the worst case (or for every row) and then filled: a million
// rows need not be zeroed first only to be overwritten.
//
// The rule for every user: each element that resize() adds is written before
// it is read: one read first holds whatever the memory held before, and no
// compiler warning says so. Only plain values may be held: types whose every bit pattern is a valid value's
// storage and that need no construction or destruction of their own.
//
// Large lists (a column of a big table) are mapped on their own and ask for
// huge pages: filling them costs a fault per 2 MiB instead of per 4 KiB, and
// giving them back at the end of a run is as many times quicker.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "WholePages.h"

namespace ds {

// Builds checked for memory faults keep every list in the checked heap.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMapLargeLists = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
inline constexpr bool kMapLargeLists = false;
#else
inline constexpr bool kMapLargeLists = true;
#endif
#else
inline constexpr bool kMapLargeLists = true;
#endif

// Lists of this many bytes or more are mapped on their own.
inline constexpr size_t kLargeListBytes = size_t{4} << 20;

template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "UninitialisedVector holds plain values only: a type with a constructor that sets up an "
                "invariant would skip it");
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (kMapLargeLists && n >= kLargeListBytes / sizeof(T)) {
      if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
      void* p = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) throw std::bad_alloc();
      (void)madvise(p, n * sizeof(T), MADV_HUGEPAGE);  // a hint; without it the pages are merely smaller
      return static_cast<T*>(p);
    }
#endif
    return std::allocator<T>::allocate(n);
  }
  void deallocate(T* p, size_t n) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (kMapLargeLists && n >= kLargeListBytes / sizeof(T)) {
      (void)munmap(p, n * sizeof(T));
      return;
    }
#endif
    std::allocator<T>::deallocate(p, n);
  }
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <typename T>
using UninitialisedVector = std::vector<T, UninitialisedAllocator<T>>;

// Gives the pages of `v`'s room past its last element back to the system,
// when `v` is mapped on its own: a list reserved for the worst case and
// filled to less keeps no more than its elements resident, not even the
// rest of a huge page. The room stays reserved; a page written again comes
// back zeroed, which the rule above allows.
template <typename T>
void ReleaseSpareRoom(UninitialisedVector<T>& v) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (!kMapLargeLists || v.capacity() < kLargeListBytes / sizeof(T)) return;
  // A mapped list starts on a page of its own, so the pages past its last
  // element hold nothing of it.
  pages::DropWholePages(v.data() + v.size(), v.data() + v.capacity());
#else
  (void)v;
#endif
}

}  // namespace ds
