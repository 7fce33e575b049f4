// A naive model of an engine table for the operation-sequence fuzz target:
// rows in a vector, the view recomputed from scratch after every change with
// a plain loop and std::stable_sort under the same comparison rules.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dsengine.h"

struct UCollator;

namespace fuzz {

using Value = std::optional<std::string>;

struct RefColumn {
  std::string name;
  int width = 0;
};

class ReferenceTable {
 public:
  explicit ReferenceTable(std::vector<RefColumn> columns);
  ~ReferenceTable();
  ReferenceTable(const ReferenceTable&) = delete;
  ReferenceTable& operator=(const ReferenceTable&) = delete;

  // The stored form of a valid UTF-8 text: cut at the first NUL, at most
  // `width` characters, trailing blanks removed.
  static std::string Stored(const std::string& text, int width);

  size_t row_count() const { return rows_.size(); }
  bool visible(ds_row row) const;
  unsigned status(ds_row row) const { return rows_[row].status; }
  const Value& value(ds_row row, int column) const { return rows_[row].values[static_cast<size_t>(column)]; }
  const std::vector<ds_log_entry>& log() const { return log_; }
  bool changed() const { return changed_; }
  const std::vector<RefColumn>& columns() const { return columns_; }

  // `values` already in their stored form.
  ds_row Insert(std::vector<Value> values);
  ds_row Modify(ds_row row, std::vector<Value> values);
  void Delete(ds_row row);
  // A filter `column like pattern` (quotes undone, at most 255 characters).
  void SetFilter(int column, const std::string& pattern, bool ignore_case);
  void DropFilter();
  void SetOrder(std::vector<int> columns);
  // What loading a rendering of the table leaves: no filter, no ordering,
  // the changed flag clear.
  void Reload();

  // The visible rows that pass the filter, in the ordering. Worked out again
  // after each change.
  const std::vector<ds_row>& View() const;

 private:
  struct Row {
    std::vector<Value> values;
    unsigned status = 0;
    ds_row place = 0;  // the first version of the row's chain of modifications
    mutable std::vector<std::optional<std::string>> folded;  // per column, made when first needed
  };
  bool passes(const Row& row) const;
  int compare(const Value& a, const Value& b) const;

  std::vector<RefColumn> columns_;
  std::vector<Row> rows_;
  std::vector<ds_log_entry> log_;
  bool changed_ = false;
  bool filtered_ = false;
  int filter_column_ = 0;
  std::string filter_pattern_;  // folded when ignoring case
  bool filter_ignores_case_ = false;
  std::vector<int> order_;
  UCollator* collator_;
  mutable std::optional<std::vector<ds_row>> view_;
};

}  // namespace fuzz
