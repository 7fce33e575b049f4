// A value computed once from every stored text of one column and kept for
// the life of the loaded table: the folded text, for matching without regard
// to case, or the sort key, for ordering. Stored rows never change, so a
// value once computed stays right; rows added later are computed as they
// come (append) or when the column is next needed (extend).
//
// Each row also gets a "head", the value's first 8 bytes packed into one
// integer, so that most comparisons and prefix tests touch one word:
//  - kFolded: the bytes in memory order, zero-padded; a null row holds
//    kNullHead, which no UTF-8 text can produce.
//  - kSortKey: the bytes big-endian, so integer order is key order; a null
//    row holds 0 and sorts before every text (every key is non-empty). Sort
//    keys also keep their next 8 bytes (head2), since many names agree on
//    their first 8 key bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TableData.h"

namespace ds {

class SortKeyMaker;

class DerivedColumn {
 public:
  enum class Kind { kFolded, kSortKey };
  static constexpr uint64_t kNullHead = ~uint64_t{0};

  DerivedColumn(int column, Kind kind);
  ~DerivedColumn();

  int column() const { return column_; }
  Kind kind() const { return kind_; }
  // Rows [0, covered()) have their value.
  size_t covered() const { return refs_.size(); }

  // Computes the values of rows [covered(), data.row_count()), on several
  // threads for a large table. Strong guarantee: on an exception nothing
  // changed.
  void extend(const TableData& data);

  // The value for one text (not yet stored). Throws on ICU failure.
  void derive(std::string_view text, std::string& out);
  // Makes room so that append() of a value of `bytes` bytes cannot fail.
  void reserve_one(size_t bytes);
  // Adds the next row's value. REQUIRES: reserve_one() for it.
  void append(bool is_null, std::string_view value);

  bool is_null(ds_row row) const { return refs_[row].is_null(); }
  std::string_view value(ds_row row) const {
    const CellRef& r = refs_[row];
    if (r.is_null()) return {};
    return std::string_view(arena_.data() + r.offset, r.length);
  }
  uint64_t head(ds_row row) const { return heads_[row]; }
  // Key bytes 8 to 15, big-endian. REQUIRES: kSortKey.
  uint64_t head2(ds_row row) const { return heads2_[row]; }

  // Three-way comparison of two rows' sort keys. REQUIRES: kSortKey.
  int compare(ds_row a, ds_row b) const {
    const uint64_t ha = heads_[a], hb = heads_[b];
    if (ha != hb) return ha < hb ? -1 : 1;
    const uint64_t ha2 = heads2_[a], hb2 = heads2_[b];
    if (ha2 != hb2) return ha2 < hb2 ? -1 : 1;
    const CellRef& ra = refs_[a];
    const CellRef& rb = refs_[b];
    if (ra.offset == rb.offset && ra.length == rb.length) return 0;
    const int c = value(a).compare(value(b));
    return (c > 0) - (c < 0);
  }

  uint64_t make_head(bool is_null, std::string_view value) const;
  // 8 bytes of `value` from `at`, big-endian, zero-padded past its end.
  static uint64_t BigEndianAt(std::string_view value, size_t at);

 private:
  int column_;
  Kind kind_;
  std::string arena_;
  std::vector<CellRef> refs_;
  std::vector<uint64_t> heads_;
  std::vector<uint64_t> heads2_;  // kSortKey only
  std::unique_ptr<SortKeyMaker> maker_;  // for single rows; made on first use
};

}  // namespace ds
