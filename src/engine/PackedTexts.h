// A list of texts stored end to end in one arena, each entry known only by
// where its text ends: the entry before it ends where it begins. Entries are
// only ever appended (a stored row never changes; a new version is a new
// row), so that is all a lookup needs, and an entry costs 4 bytes and a bit
// beside its text. A null entry takes no bytes and has its bit set.
//
// The stored rows' cells (TableData) and a column's folded texts
// (FoldedColumn) are kept so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Uninitialised.h"

namespace ds {

class PackedTexts {
 public:
  // Ends are 32 bits; the arena never reaches 4 GiB.
  static constexpr size_t kMaxBytes = 0xFFFFFFFEu;

  size_t size() const { return ends_.size(); }
  size_t text_bytes() const { return arena_.size(); }

  // REQUIRES: i < size().
  bool is_null(size_t i) const { return (nulls_[i >> 6] >> (i & 63)) & 1u; }
  std::string_view text(size_t i) const {
    if (is_null(i)) return {};
    const uint32_t begin = i == 0 ? 0 : ends_[i - 1];
    const uint32_t end = ends_[i];
    // An empty text still points somewhere: the arena itself may have no
    // storage yet, and the callers copy from what they are given.
    if (begin == end) return std::string_view(kEmptyText);
    return std::string_view(arena_.data() + begin, end - begin);
  }

  // Makes room, growing geometrically, so that appending `count` more
  // entries of `bytes` bytes in all cannot fail. Strong guarantee.
  // REQUIRES: text_bytes() + bytes <= kMaxBytes.
  void make_room(size_t count, size_t bytes);
  // Reserves room for `count` more entries of `bytes` bytes in all, as
  // much and no more (a load that knows its size). Strong guarantee.
  void reserve(size_t count, size_t bytes);

  // REQUIRES: room made for the entry (make_room or reserve).
  void append(std::string_view text) {
    start_entry();
    arena_.insert(arena_.end(), text.begin(), text.end());
    ends_.push_back(static_cast<uint32_t>(arena_.size()));
  }
  void append_null() {
    start_entry();
    nulls_.back() |= uint64_t{1} << (ends_.size() & 63);
    ends_.push_back(static_cast<uint32_t>(arena_.size()));
  }

  // Makes entry `i` null and overwrites its text's bytes, so that an erased
  // text is gone from memory too. REQUIRES: i < size().
  void blank(size_t i);

  // Forgets every entry, keeping the room.
  void clear();
  // Gives back what the room past the texts holds in memory (Uninitialised.h),
  // keeping the room: for a list read whole into room reserved for more.
  void release_spare_room() { ReleaseSpareRoom(arena_); }

 private:
  static constexpr const char* kEmptyText = "";

  // A new word of null bits every 64 entries, all clear.
  void start_entry() {
    if ((ends_.size() & 63) == 0) nulls_.push_back(0);
  }

  // A large list is mapped on its own (Uninitialised.h), so that room
  // reserved for the worst case costs only the pages written.
  UninitialisedVector<char> arena_;
  UninitialisedVector<uint32_t> ends_;
  UninitialisedVector<uint64_t> nulls_;  // bit i&63 of word i>>6: entry i is null
};

}  // namespace ds
