// The sort keys (Collation.h) of every stored text of one column, for
// ordering. Computed once, when an ordering first names the column, and kept
// for the life of the loaded table; rows added later get theirs as they come.
//
// Equal texts share one key: each distinct text of the column is a "value"
// with its key, and each row holds the id of its value. A register repeats
// its cities and many of its names, so this saves most of the collator's
// work and memory, and lets the first sort rank the values once and then
// place the rows by rank without comparing them.
//
// Value 0 is "no text" (a null): its key is empty and sorts before every
// text, since no text has an empty key. A value also keeps its key's first
// 16 bytes as two big-endian integers, which settle most comparisons.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TableData.h"
#include "Uninitialised.h"

namespace ds {

class SortKeyMaker;

class SortKeyColumn {
 public:
  static constexpr uint32_t kNullValue = 0;

  explicit SortKeyColumn(int column);
  ~SortKeyColumn();

  int column() const { return column_; }
  // Rows [0, covered()) have their value.
  size_t covered() const { return ids_.size(); }

  // Computes the keys of rows [covered(), data.row_count()), each distinct
  // text once, on several threads for a large table. Strong guarantee: on an
  // exception nothing changed.
  void extend(const TableData& data);

  // The key of one text not yet stored. Throws on ICU failure.
  void derive(std::string_view text, std::string& out);
  // Makes room so that append() of a key of `bytes` bytes cannot fail.
  void reserve_one(size_t bytes);
  // Adds the next row, with a value of its own. REQUIRES: reserve_one().
  void append(bool is_null, std::string_view key);

  uint32_t id(ds_row row) const { return ids_[row]; }
  size_t value_count() const { return values_.size(); }
  std::string_view key(uint32_t value) const {
    const CellRef& r = values_[value].ref;
    if (r.is_null()) return {};
    return std::string_view(arena_.data() + r.offset, r.length);
  }

  int compare_values(uint32_t a, uint32_t b) const {
    if (a == b) return 0;
    const Value& va = values_[a];
    const Value& vb = values_[b];
    if (va.head != vb.head) return va.head < vb.head ? -1 : 1;
    if (va.head2 != vb.head2) return va.head2 < vb.head2 ? -1 : 1;
    const int c = key(a).compare(key(b));
    return (c > 0) - (c < 0);
  }
  // Three-way comparison of two rows' keys.
  int compare(ds_row a, ds_row b) const { return compare_values(ids_[a], ids_[b]); }

  // Every value's rank: values with equal keys share a rank, and ranks
  // follow key order.
  std::vector<uint32_t> ranks() const;

 private:
  struct Value {
    CellRef ref;
    uint64_t head = 0;   // key bytes 0..7, big-endian
    uint64_t head2 = 0;  // key bytes 8..15
  };
  static Value MakeValue(std::string_view key, uint32_t offset);

  // extend() in phases: the state between them, and the last phase, which
  // adds the shards' values and every row's id.
  struct BulkKeys;
  void join(BulkKeys& bulk);

  int column_;
  std::string arena_;
  std::vector<Value> values_;
  UninitialisedVector<uint32_t> ids_;
  std::unique_ptr<SortKeyMaker> maker_;  // for single rows; made on first use
};

}  // namespace ds
