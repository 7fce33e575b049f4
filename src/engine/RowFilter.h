// The filter in force: which rows pass. A row passes when its value in the
// filter's column is not null and matches the like pattern; without regard to
// case, the comparison is made between folded forms (Fold.h). A null value
// never passes, not even "%": a search for "" is a search for every name
// that has a value.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "DerivedColumn.h"
#include "Like.h"
#include "TableData.h"

namespace ds {

class RowFilter {
 public:
  // `folded` is the column's folded values when case is ignored (it must
  // outlive the filter and cover every row), else null. `pattern` is folded
  // alike.
  RowFilter(int column, const DerivedColumn* folded, LikePattern pattern, unsigned options)
      : column_(column), folded_(folded), pattern_(std::move(pattern)), options_(options) {}

  bool passes(const TableData& data, ds_row row) const {
    if (folded_) return !folded_->is_null(row) && pattern_.matches(folded_->value(row));
    return !data.is_null(row, column_) && pattern_.matches(data.text(row, column_));
  }

  // The first 8 bytes of the compared text, zero-padded, in memory order, or
  // DerivedColumn::kNullHead for a null value. The view keeps these in view
  // order so that a re-filter by a prefix reads one compact array.
  uint64_t scan_head(const TableData& data, ds_row row) const {
    if (folded_) return folded_->head(row);
    if (data.is_null(row, column_)) return DerivedColumn::kNullHead;
    const std::string_view t = data.text(row, column_);
    uint64_t h = 0;
    std::memcpy(&h, t.data(), t.size() < 8 ? t.size() : 8);
    return h;
  }

  int column() const { return column_; }
  bool case_insensitive() const { return folded_ != nullptr; }
  unsigned options() const { return options_; }
  const LikePattern& pattern() const { return pattern_; }

 private:
  int column_;
  const DerivedColumn* folded_;
  LikePattern pattern_;
  unsigned options_;
};

}  // namespace ds
