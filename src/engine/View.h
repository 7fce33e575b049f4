// The view: the visible rows that pass the filter, in the order of the
// ordering. It keeps every visible row in order (the ordered list) and, while
// a filter is in force, the subset that passes it (the filtered list), both
// sorted by the RowOrder, so that a row is found by binary search and a
// change is taken in by inserting or erasing one entry.
//
// For re-filtering, each list carries beside it the first 4 bytes of every
// row's compared text (RowFilter::scan_head) for the column last filtered:
// a new prefix is then tested against one compact array read front to back,
// and a prefix that extends the one in force (the next keystroke) reads only
// the filtered list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RowFilter.h"
#include "RowOrder.h"
#include "TableData.h"
#include "Uninitialised.h"

namespace ds {

class View {
 public:
  View() = default;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Starts over with `ordered` (every visible row, in order) and no filter.
  void reset(std::vector<ds_row> ordered);

  size_t count() const { return filtered_on_ ? filtered_.size() : ordered_.size(); }
  ds_row at(size_t position) const { return filtered_on_ ? filtered_[position] : ordered_[position]; }
  // Every visible row, in order, filter or not.
  const std::vector<ds_row>& ordered() const { return ordered_; }

  // The position of `row`, which must be in the view.
  size_t position_of(ds_row row, const RowOrder& order) const;

  // Applies `filter` (null: none). Strong guarantee.
  void set_filter(const TableData& data, const RowFilter* filter);
  // Takes `ordered`, the same rows in a new order, and re-applies `filter`.
  // Strong guarantee.
  void reorder(const TableData& data, std::vector<ds_row> ordered, const RowFilter* filter);

  // Makes room so that one insert() cannot fail.
  void reserve_one();
  // Takes in a new visible row. REQUIRES: reserve_one(); `filter` the one in force.
  void insert(ds_row row, const TableData& data, const RowOrder& order, const RowFilter* filter);
  // Puts `new_row`, the new version of visible `old_row`, in its place.
  // REQUIRES: reserve_one(); `filter` the one in force.
  void replace(ds_row old_row, ds_row new_row, const TableData& data, const RowOrder& order,
               const RowFilter* filter);
  // Drops a row that was visible until now (before its status changes or not:
  // only its keys are used). REQUIRES: `filter` the one in force.
  void remove(ds_row row, const TableData& data, const RowOrder& order, const RowFilter* filter);

 private:
  // Rows in view order with their scan heads.
  using Heads = UninitialisedVector<uint32_t>;
  using Rows = UninitialisedVector<ds_row>;
  struct List {
    Rows rows;
    Heads heads;
    void clear() {
      Rows().swap(rows);
      Heads().swap(heads);
    }
  };
  struct Source {
    int column = -1;
    bool folded = false;
    bool operator==(const Source& o) const { return column == o.column && folded == o.folded; }
  };

  // Works out `heads`, the scan heads of `rows`, and sets `out` to the rows
  // that pass `filter`, in one pass.
  static void scan(const TableData& data, const std::vector<ds_row>& rows, const RowFilter& filter, Heads& heads,
                   List& out);
  // Sets `out` to the `n` rows that pass `filter`, with their heads. Given
  // `heads_to_fill` (then the same as `heads`), the heads are worked out
  // into it as the rows are read.
  static void select(const TableData& data, const ds_row* rows, const uint32_t* heads, size_t n,
                     const RowFilter& filter, List& out, uint32_t* heads_to_fill = nullptr);
  // Makes `selected` the filtered list for `filter`. Cannot fail.
  void take_filtered(List& selected, const RowFilter& filter, std::string& prefix);

  std::vector<ds_row> ordered_;
  Heads ordered_heads_;
  bool ordered_heads_valid_ = false;  // heads kept for source_
  List filtered_list_;
  Rows& filtered_ = filtered_list_.rows;
  bool filtered_on_ = false;
  List spare_;  // the previous filtered list, its memory reused by the next re-filter
  Source source_;
  // The filter in force was a pure prefix test ("abc%" or "%") with this
  // literal prefix; a next pattern that begins with it can only narrow.
  bool narrowable_ = false;
  std::string narrow_prefix_;
};

}  // namespace ds
