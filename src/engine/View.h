// The view: the visible rows that pass the filter, in the order of the
// ordering. It keeps every visible row in order (the ordered list) and, while
// a filter is in force, the subset that passes it (the filtered list), both
// sorted by the RowOrder, so that a row is found by binary search and a
// change is taken in by inserting or erasing one entry.
//
// For re-filtering it also keeps, beside the ordered list, the heads of the
// compared texts (RowFilter::scan_head) of the column last filtered: a new
// prefix is then tested against one compact array read front to back.
#pragma once

#include <cstdint>
#include <vector>

#include "RowFilter.h"
#include "RowOrder.h"
#include "TableData.h"

namespace ds {

class View {
 public:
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
  // Drops a row that was visible until now (before its status changes or not:
  // only its keys are used). REQUIRES: `filter` the one in force.
  void remove(ds_row row, const TableData& data, const RowOrder& order, const RowFilter* filter);

 private:
  struct ScanSource {
    int column = -1;
    bool folded = false;
    bool operator==(const ScanSource& o) const { return column == o.column && folded == o.folded; }
  };

  std::vector<uint64_t> build_scan(const TableData& data, const std::vector<ds_row>& ordered,
                                   const RowFilter& filter) const;
  // Sets `out` to the rows of `ordered` that pass `filter`.
  static void select(const TableData& data, const std::vector<ds_row>& ordered, const std::vector<uint64_t>& scan,
                     const RowFilter& filter, std::vector<ds_row>& out);

  std::vector<ds_row> ordered_;
  std::vector<ds_row> filtered_;
  bool filtered_on_ = false;
  std::vector<ds_row> spare_;  // the previous filtered list, its memory reused by the next re-filter
  std::vector<uint64_t> scan_;  // aligned with ordered_ when scan_valid_
  bool scan_valid_ = false;
  ScanSource scan_source_;
};

}  // namespace ds
