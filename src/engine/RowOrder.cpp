// Sorting a million rows without a comparison per pair of rows: the rows
// are put into stored order (places are small integers, so each row drops
// into a slot of its own), the distinct values of the ordering column are
// ranked (one comparison sort over far fewer items than rows), and the rows
// are then placed by rank with a counting sort, which keeps stored order
// among equal keys. Further ordering columns refine each run of rows equal in
// the column before, by their own ranks.
#include "RowOrder.h"

#include <algorithm>
#include <memory>

#include "FilterExpression.h"

namespace ds {
namespace {

// Puts `rows` (a run in stored order, equal in keys before `k`) into the
// order of keys[k], keys[k+1], ... , stably, by the keys' ranks.
void RefineByRank(ds_row* rows, size_t n, const std::vector<const SortKeyColumn*>& keys,
                  const std::vector<std::vector<uint32_t>>& ranks, size_t k) {
  if (n < 2 || k == keys.size()) return;
  const SortKeyColumn& key = *keys[k];
  const std::vector<uint32_t>& rank = ranks[k];
  const auto rank_of = [&](ds_row r) { return rank[key.id(r)]; };
  std::stable_sort(rows, rows + n, [&](ds_row a, ds_row b) { return rank_of(a) < rank_of(b); });
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && rank_of(rows[j]) == rank_of(rows[i])) ++j;
    RefineByRank(rows + i, j - i, keys, ranks, k + 1);
    i = j;
  }
}

}  // namespace

void RowOrder::sort(std::vector<ds_row>& rows, uint32_t place_bound) const {
  const std::vector<uint32_t>& places = *places_;
  const auto stored_before = [&](ds_row a, ds_row b) {
    return places[a] != places[b] ? places[a] < places[b] : a < b;
  };
  // Rows of a view not yet ordered are in stored order already: a slot for
  // every place would cost 4 bytes a row at the first ordering's peak.
  if (!std::is_sorted(rows.begin(), rows.end(), stored_before)) {
    // Into stored order first: by place, one slot each.
    constexpr ds_row kEmpty = 0xFFFFFFFFu;
    std::vector<ds_row> slots(place_bound, kEmpty);
    bool clash = false;
    for (ds_row r : rows) {
      ds_row& s = slots[places[r]];
      if (s != kEmpty) {
        clash = true;  // only a damaged change log gives two rows one place
        break;
      }
      s = r;
    }
    if (clash) {
      std::sort(rows.begin(), rows.end(), stored_before);
    } else {
      size_t k = 0;
      for (ds_row s : slots)
        if (s != kEmpty) rows[k++] = s;
    }
  }
  if (keys_.empty() || rows.size() < 2) return;

  std::vector<std::vector<uint32_t>> ranks;
  for (const SortKeyColumn* key : keys_) ranks.push_back(key->ranks());

  // The first key by counting: one pass to count the rows of each rank, one
  // to drop every row into its rank's next slot, which keeps stored order.
  const SortKeyColumn& first = *keys_.front();
  const std::vector<uint32_t>& rank = ranks.front();
  const size_t bound = first.value_count() + 1;
  std::vector<size_t> next(bound + 1, 0);
  for (ds_row r : rows) ++next[rank[first.id(r)] + 1];
  for (size_t i = 1; i <= bound; ++i) next[i] += next[i - 1];
  std::vector<ds_row> sorted;
  sorted.reserve(WithRoomToGrow(rows.size()));  // the view's list from now on
  sorted.resize(rows.size());
  for (ds_row r : rows) sorted[next[rank[first.id(r)]]++] = r;
  rows.swap(sorted);
  if (keys_.size() == 1) return;

  for (size_t i = 0; i < rows.size();) {
    size_t j = i + 1;
    const uint32_t ri = rank[first.id(rows[i])];
    while (j < rows.size() && rank[first.id(rows[j])] == ri) ++j;
    RefineByRank(rows.data() + i, j - i, keys_, ranks, 1);
    i = j;
  }
}

Status ReadOrderFields(std::string_view names, const std::vector<Column>& columns, std::vector<int>& out) {
  std::vector<int> fields;
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find(';', start);
    if (end == std::string_view::npos) end = names.size();
    std::string_view name = names.substr(start, end - start);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (!name.empty()) {
      const int column = FindColumn(columns, name);
      if (column < 0) return Status::NoField("Field '" + std::string(name) + "' not found");
      fields.push_back(column);
    }
    start = end + 1;
  }
  out.swap(fields);
  return Status::Ok();
}

}  // namespace ds
