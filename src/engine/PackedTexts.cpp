// Room for texts packed end to end, and the blanking of one.
#include "PackedTexts.h"

#include <algorithm>
#include <cstring>

namespace ds {
namespace {

size_t NullWords(size_t entries) { return (entries + 63) / 64; }

template <typename V>
void GrowFor(V& v, size_t need) {
  if (need > v.capacity()) v.reserve(std::max(need, v.capacity() + v.capacity() / 2));
}

}  // namespace

void PackedTexts::make_room(size_t count, size_t bytes) {
  // Each reserve either succeeds or leaves its list as it was; a list that
  // grew before a later one failed holds the same entries in more room.
  GrowFor(ends_, ends_.size() + count);
  GrowFor(nulls_, NullWords(ends_.size() + count));
  GrowFor(arena_, arena_.size() + bytes);
}

void PackedTexts::reserve(size_t count, size_t bytes) {
  ends_.reserve(ends_.size() + count);
  nulls_.reserve(NullWords(ends_.size() + count));
  arena_.reserve(arena_.size() + bytes);
}

void PackedTexts::blank(size_t i) {
  const uint32_t begin = i == 0 ? 0 : ends_[i - 1];
  std::memset(arena_.data() + begin, 0, ends_[i] - begin);
  nulls_[i >> 6] |= uint64_t{1} << (i & 63);
}

void PackedTexts::clear() {
  arena_.clear();
  ends_.clear();
  nulls_.clear();
}

}  // namespace ds
