// The order of every stored text of one column (Collation.h), for ordering.
// Worked out once, when an ordering first names the column, and kept for the
// life of the loaded table; rows added later get theirs as they come.
//
// Equal texts share one "value", and each row holds the id of its value. A
// register repeats its cities and many of its names, so the collator is
// asked once per distinct text. The first computation ranks the values and
// then lets their collation keys go: a value keeps only its rank, and each
// rank one row whose text has it and its key's first bytes. A text added
// later is keyed and placed by binary search among the ranks, by those
// bytes and, where they are equal, by the collator's comparison with the
// rank's text; a key no ranked value has is kept, as a "late" value between
// two ranks. Ordering by ranks compares integers, and the keys,
// most of the memory, are held only while they are made.
//
// Value 0 is "no text" (a null), and sorts before every text.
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

  // Works out the values of rows [covered(), data.row_count()). On an empty
  // column each distinct text is keyed once, on several threads for a large
  // table, and the values are ranked, with the strong guarantee: on an
  // exception nothing changed. Otherwise the rows are placed one by one, as
  // prepare() and append() place them, and those placed before an exception
  // stay.
  void extend(const TableData& data);

  // The value a new row's text takes, worked out before the row is stored.
  struct Addition {
    uint32_t value = kNullValue;
    uint32_t position = 0;  // of a new late value
    bool is_new = false;    // a late value of its own, with `key`
    std::string key;
  };
  // Works out the value of `text` (ignored when `is_null`) against the rows
  // `data` holds, and makes room so that append() cannot fail. Throws on ICU
  // failure or when the column cannot grow; nothing changes then.
  void prepare(const TableData& data, bool is_null, std::string_view text, Addition& out);
  // Adds the next row. REQUIRES: prepare() for it, nothing added since.
  void append(Addition& addition);

  // The row's text is gone (a blanked row, which no view shows): the row
  // holds no value from now on, and a late value left without rows lets its
  // key go. A rank left without rows is no longer searched, its text being
  // gone: the late values just above it move down to the rank below.
  void blank(ds_row row);

  uint32_t id(ds_row row) const { return ids_[row]; }
  size_t value_count() const { return positions_.size(); }

  int compare_values(uint32_t a, uint32_t b) const {
    if (a == b) return 0;
    const uint32_t pa = positions_[a], pb = positions_[b];
    if (pa != pb) return pa < pb ? -1 : 1;
    if ((pa & 1u) == 0) return 0;  // ranked values of one rank: equal keys
    const uint64_t ha = late_head(a), hb = late_head(b);
    if (ha != hb) return ha < hb ? -1 : 1;
    const int c = late_key(a).compare(late_key(b));
    return (c > 0) - (c < 0);
  }
  // Three-way comparison of two rows' texts.
  int compare(ds_row a, ds_row b) const { return compare_values(ids_[a], ids_[b]); }

  // Every value's rank among all values: values that compare equal share a
  // rank, and ranks follow the order, each below value_count().
  std::vector<uint32_t> ranks() const;

 private:
  // A value's position: 0 for the null, 2r + 2 for a ranked value of rank r,
  // 2p + 1 for a late value whose key lies above rank p - 1, the highest
  // rank below it that some row holds (p = 0: none), and below rank p.
  static uint32_t RankedPosition(uint32_t rank) { return 2 * rank + 2; }
  static uint32_t LatePosition(uint32_t above) { return 2 * above + 1; }
  // A rank, one stored row whose text has it, and the first 8 bytes of
  // its key (big-endian, zero-padded), which settle most comparisons with
  // a new text's key without reading the row's text.
  struct Holder {
    uint32_t rank;
    ds_row row;
    uint64_t head;
  };

  // The first of late_by_key_ whose key is not below `key`, whose first 8
  // bytes are `head`.
  std::vector<uint32_t>::iterator find_late(std::string_view key, uint64_t head);

  struct BulkKeys;
  void rank_all(const TableData& data);
  std::string_view late_key(uint32_t value) const { return late_keys_[value - first_late_]; }
  uint64_t late_head(uint32_t value) const { return late_heads_[value - first_late_]; }
  // The order of `text`, whose key begins with `head`, against the rank's.
  int compare_with_holder(const TableData& data, std::string_view text, uint64_t head, const Holder& h);
  SortKeyMaker& maker();

  int column_;
  UninitialisedVector<uint32_t> ids_;        // by row
  UninitialisedVector<uint32_t> positions_;  // by value
  std::vector<Holder> holders_;              // by rank, for each rank some row holds
  uint32_t first_late_ = 1;                  // values from here on are late
  std::vector<std::string> late_keys_;       // by late value
  std::vector<uint64_t> late_heads_;         // by late value: its key's first 8 bytes
  std::vector<uint32_t> late_by_key_;        // the late values that hold a key, by key
  std::unique_ptr<SortKeyMaker> maker_;      // for single rows; made on first use
};

}  // namespace ds
