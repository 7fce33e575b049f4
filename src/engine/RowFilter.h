// The filter in force: which rows pass. A row passes when its value in the
// filter's column matches the like pattern; without regard to case, the
// comparison is made between folded forms (Fold.h). A null value counts as
// the empty text: it passes exactly the patterns that accept "" ("%", "%%",
// ""), so that emptying a search shows the rows without a value again.
#pragma once

#include <cstdint>
#include <string_view>

#include "FoldedColumn.h"
#include "Like.h"
#include "TableData.h"

namespace ds {

class RowFilter {
 public:
  // `folded` is the column's folded values when case is ignored (it must
  // outlive the filter and cover every row), else null. `pattern` is folded
  // alike.
  RowFilter(int column, const FoldedColumn* folded, LikePattern pattern, unsigned options)
      : column_(column),
        folded_(folded),
        pattern_(std::move(pattern)),
        options_(options),
        null_passes_(pattern_.matches(std::string_view())) {}

  bool passes(const TableData& data, ds_row row) const {
    if (folded_) return folded_->is_null(row) ? null_passes_ : pattern_.matches(folded_->value(data, row));
    return data.is_null(row, column_) ? null_passes_ : pattern_.matches(data.text(row, column_));
  }
  // Whether a null value passes.
  bool null_passes() const { return null_passes_; }

  // The first 4 bytes of the compared text, byte i at bits 8i, zero-padded,
  // or kNullScan for a null value. The view keeps these in view order so
  // that a re-filter by a prefix reads one compact array.
  static constexpr uint32_t kNullScan = 0xFFFFFFFFu;  // no UTF-8 text begins with 0xFF
  uint32_t scan_head(const TableData& data, ds_row row) const {
    if (folded_) return static_cast<uint32_t>(folded_->head(row));
    if (data.is_null(row, column_)) return kNullScan;
    return static_cast<uint32_t>(FoldedColumn::Head(data.text(row, column_)));
  }

  int column() const { return column_; }
  bool case_insensitive() const { return folded_ != nullptr; }
  unsigned options() const { return options_; }
  const LikePattern& pattern() const { return pattern_; }

 private:
  int column_;
  const FoldedColumn* folded_;
  LikePattern pattern_;
  unsigned options_;
  bool null_passes_;
};

}  // namespace ds
