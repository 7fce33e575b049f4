/*
 * Keeps every version of a row in a vector that only grows, so a row id is an index that stays
 * valid. A change appends a version or sets status bits on an old one, and adds a log entry. Each
 * mutator drops the cached view, and View filters, sorts and caches it again on the next call. Row
 * ids, column numbers and stored forms are taken as given, not checked.
 */
#include "ReferenceTable.h"

#include <unicode/ucol.h>

#include <algorithm>

#include "FuzzCheck.h"
#include "NaiveFilter.h"
#include "Utf8.h"

namespace fuzz {

ReferenceTable::ReferenceTable(std::vector<RefColumn> columns) : columns_(std::move(columns)) {
  UErrorCode status = U_ZERO_ERROR;
  collator_ = ucol_open("", &status);
  FUZZ_CHECK(U_SUCCESS(status), "ucol_open");
  // At tertiary strength, accents and case still count, so "a" and "A" do not tie in the ordering.
  ucol_setStrength(collator_, UCOL_TERTIARY);
}

ReferenceTable::~ReferenceTable() { ucol_close(collator_); }

std::string ReferenceTable::Stored(const std::string& text, int width) {
  std::u32string points = *DecodeUtf8(text.substr(0, text.find('\0')));
  // Cutting comes before trimming: "ab cd" at width 3 becomes "ab " and is stored as "ab". The
  // other order would leave a blank at the end.
  if (points.size() > static_cast<size_t>(width)) points.resize(static_cast<size_t>(width));
  while (!points.empty() && points.back() == U' ') points.pop_back();
  return EncodeUtf8(points);
}

bool ReferenceTable::visible(ds_row row) const {
  return (rows_[row].status & (DS_ROW_DELETED | DS_ROW_REPLACED)) == 0;
}

ds_row ReferenceTable::Insert(std::vector<Value> values) {
  view_.reset();
  const ds_row id = static_cast<ds_row>(rows_.size());
  rows_.push_back(Row{std::move(values), DS_ROW_INSERTED, id, {}});
  rows_.back().folded.resize(columns_.size());
  log_.push_back(ds_log_entry{DS_LOG_INSERT, id, id});
  changed_ = true;
  return id;
}

ds_row ReferenceTable::Modify(ds_row row, std::vector<Value> values) {
  view_.reset();
  const ds_row id = static_cast<ds_row>(rows_.size());
  // The inserted bit is carried over, so a row that was added and then changed shows both bits.
  const unsigned status = DS_ROW_MODIFIED | (rows_[row].status & DS_ROW_INSERTED);
  rows_.push_back(Row{std::move(values), status, rows_[row].place, {}});
  rows_.back().folded.resize(columns_.size());
  rows_[row].status |= DS_ROW_REPLACED;
  log_.push_back(ds_log_entry{DS_LOG_MODIFY, id, row});
  changed_ = true;
  return id;
}

void ReferenceTable::Delete(ds_row row) {
  view_.reset();
  rows_[row].status |= DS_ROW_DELETED;
  log_.push_back(ds_log_entry{DS_LOG_DELETE, row, row});
  changed_ = true;
}

void ReferenceTable::SetFilter(int column, const std::string& pattern, bool ignore_case) {
  view_.reset();
  filtered_ = true;
  filter_column_ = column;
  filter_ignores_case_ = ignore_case;
  // The pattern is folded once here; passes folds the values.
  filter_pattern_ = ignore_case ? FoldNaive(pattern) : pattern;
}

void ReferenceTable::DropFilter() {
  view_.reset();
  filtered_ = false;
}

void ReferenceTable::SetOrder(std::vector<int> columns) {
  view_.reset();
  order_ = std::move(columns);
}

// Rows, statuses and the log stay as they are.
void ReferenceTable::Reload() {
  view_.reset();
  filtered_ = false;
  order_.clear();
  changed_ = false;
}

bool ReferenceTable::passes(const Row& row) const {
  if (!filtered_) return true;
  const Value& v = row.values[static_cast<size_t>(filter_column_)];
  // A null value is taken as the empty text.
  if (!v) return LikeNaive(filter_pattern_, "");
  if (!filter_ignores_case_) return LikeNaive(filter_pattern_, *v);
  std::optional<std::string>& folded = row.folded[static_cast<size_t>(filter_column_)];
  // The cached fold cannot go stale, because the values of a version do not change once it is
  // stored; a modification starts with an empty cache.
  if (!folded) folded = FoldNaive(*v);
  return LikeNaive(filter_pattern_, *folded);
}

int ReferenceTable::compare(const Value& a, const Value& b) const {
  if (!a || !b) return !a && !b ? 0 : (!a ? -1 : 1);  // null first
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = ucol_strcollUTF8(collator_, a->data(), static_cast<int32_t>(a->size()), b->data(),
                                              static_cast<int32_t>(b->size()), &status);
  FUZZ_CHECK(U_SUCCESS(status), "ucol_strcollUTF8");
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

// The reference points into the cache, so it must not be used after the next change to the table.
const std::vector<ds_row>& ReferenceTable::View() const {
  if (view_) return *view_;
  std::vector<ds_row> rows;
  for (ds_row r = 0; r < rows_.size(); ++r)
    if (visible(r) && passes(rows_[r])) rows.push_back(r);
  // Stored order first: by place, so a new version stands where its first
  // version stood; then stably by the ordering's columns.
  std::stable_sort(rows.begin(), rows.end(),
                   [&](ds_row a, ds_row b) { return rows_[a].place < rows_[b].place; });
  // Later columns only break ties of earlier ones. Rows equal in all of them, or all rows when the
  // ordering is empty, keep the order by place.
  std::stable_sort(rows.begin(), rows.end(), [&](ds_row a, ds_row b) {
    for (int c : order_) {
      const int k = compare(rows_[a].values[static_cast<size_t>(c)], rows_[b].values[static_cast<size_t>(c)]);
      if (k != 0) return k < 0;
    }
    return false;
  });
  view_ = std::move(rows);
  return *view_;
}

}  // namespace fuzz
