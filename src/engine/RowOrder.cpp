// Sorting a million rows: a radix sort on the 8-byte heads of the first
// key, which settles most pairs, then a comparison sort of each run of rows
// whose heads are equal. The stored order needs no comparisons at all: places
// are small integers, so the rows are dropped into a slot per place.
#include "RowOrder.h"

#include <algorithm>

#include "FilterExpression.h"

namespace ds {
namespace {

struct Entry {
  uint64_t head;
  ds_row row;
};

// Least significant digit first, a byte at a time; digits that are the same
// for every entry are skipped, so short or similar keys cost fewer passes.
void RadixSortByHead(std::vector<Entry>& entries) {
  const size_t n = entries.size();
  std::vector<size_t> counts(8 * 256, 0);
  for (const Entry& e : entries)
    for (int d = 0; d < 8; ++d) ++counts[static_cast<size_t>(d) * 256 + ((e.head >> (8 * d)) & 0xFF)];
  std::vector<Entry> buffer(n);
  for (int d = 0; d < 8; ++d) {
    size_t* c = &counts[static_cast<size_t>(d) * 256];
    if (std::find(c, c + 256, n) != c + 256) continue;  // one value for all
    size_t sum = 0;
    for (int b = 0; b < 256; ++b) {
      const size_t k = c[b];
      c[b] = sum;
      sum += k;
    }
    for (const Entry& e : entries) buffer[c[(e.head >> (8 * d)) & 0xFF]++] = e;
    entries.swap(buffer);
  }
}

}  // namespace

void RowOrder::sort(std::vector<ds_row>& rows, uint32_t place_bound) const {
  const std::vector<uint32_t>& places = *places_;
  if (keys_.empty()) {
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
      std::sort(rows.begin(), rows.end(), [this](ds_row a, ds_row b) { return less(a, b); });
      return;
    }
    size_t k = 0;
    for (ds_row s : slots)
      if (s != kEmpty) rows[k++] = s;
    return;
  }

  const DerivedColumn& first = *keys_.front();
  std::vector<Entry> entries(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) entries[i] = {first.head(rows[i]), rows[i]};
  RadixSortByHead(entries);
  for (size_t i = 0; i < entries.size(); ++i) rows[i] = entries[i].row;
  std::vector<Entry>().swap(entries);

  const auto by_order = [this](ds_row a, ds_row b) { return less(a, b); };
  for (size_t i = 0; i < rows.size();) {
    const uint64_t h = first.head(rows[i]);
    size_t j = i + 1;
    while (j < rows.size() && first.head(rows[j]) == h) ++j;
    if (j - i > 1) std::sort(rows.begin() + static_cast<ptrdiff_t>(i), rows.begin() + static_cast<ptrdiff_t>(j), by_order);
    i = j;
  }
}

int ReadOrderFields(std::string_view names, const std::vector<Column>& columns, std::vector<int>& out,
                    std::string& error) {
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
      if (column < 0) {
        error = "Field '" + std::string(name) + "' not found";
        return DS_ENOFIELD;
      }
      fields.push_back(column);
    }
    start = end + 1;
  }
  out.swap(fields);
  return DS_OK;
}

}  // namespace ds
