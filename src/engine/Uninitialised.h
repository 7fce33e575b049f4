// Vectors whose resize() leaves new elements uninitialised, for lists that
// are sized for the worst case (or for every row) and then filled: a million
// rows need not be zeroed first only to be overwritten.
//
// The rule for every user: each element that resize() adds is written before
// it is read: one read first holds whatever the memory held before, and no
// compiler warning says so. Only plain values may be held: types whose every bit pattern is a valid value's
// storage and that need no construction or destruction of their own.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace ds {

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

}  // namespace ds
