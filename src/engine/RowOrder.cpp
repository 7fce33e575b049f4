// Sorting a million rows without a comparison per pair: the rows are put
// into stored order (places are small integers, so each row drops into a slot
// of its own), then radix-sorted by their keys 16 bytes at a time, which
// keeps stored order among equal keys; the next ordering column sorts each
// run of rows equal in the one before. The keys' first 16 bytes are kept
// per row (DerivedColumn heads), so most rows are settled without reading
// their keys at all. A large table is split by its keys' first two bytes and
// the parts sorted on several threads.
#include "RowOrder.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "FilterExpression.h"
#include "Parallel.h"

namespace ds {
namespace {

// Below this many rows a sort runs on the calling thread.
constexpr size_t kMinParallelRows = 32768;

// A row being sorted, with 16 bytes of its key from the depth being sorted.
struct Entry {
  uint64_t h0;
  uint64_t h1;
  ds_row row;
};

struct Scratch {
  std::vector<Entry> buffer;
  size_t counts[8][256];
};

// Least significant digit first, a byte at a time, stable, by one of the two
// words; digits that are the same for every entry are skipped.
void RadixSortBy(Entry* entries, size_t n, uint64_t Entry::*word, Scratch& scratch) {
  auto& counts = scratch.counts;
  std::fill(&counts[0][0], &counts[0][0] + 8 * 256, size_t{0});
  for (size_t i = 0; i < n; ++i) {
    const uint64_t w = entries[i].*word;
    for (int d = 0; d < 8; ++d) ++counts[d][(w >> (8 * d)) & 0xFF];
  }
  if (scratch.buffer.size() < n) scratch.buffer.resize(n);
  Entry* from = entries;
  Entry* to = scratch.buffer.data();
  for (int d = 0; d < 8; ++d) {
    size_t* c = counts[d];
    if (std::find(c, c + 256, n) != c + 256) continue;  // one value for all
    size_t sum = 0;
    for (int b = 0; b < 256; ++b) {
      const size_t k = c[b];
      c[b] = sum;
      sum += k;
    }
    for (size_t i = 0; i < n; ++i) to[c[((from[i].*word) >> (8 * d)) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  if (from != entries) std::copy(from, from + n, entries);
}

// Sorts entries that agree on the first `depth` bytes of their keys and
// arrive in stored order, by the rest of their keys, keeping stored order
// among equal keys. h0/h1 hold key bytes [depth, depth + 16).
void SortFrom(Entry* e, size_t n, size_t depth, const DerivedColumn& key, Scratch& scratch) {
  if (n < 2) return;
  // Few rows, or very long keys that agree this far: comparisons are cheaper.
  if (n <= 48 || depth >= 512) {
    std::stable_sort(e, e + n, [&](const Entry& a, const Entry& b) {
      if (a.h0 != b.h0) return a.h0 < b.h0;
      if (a.h1 != b.h1) return a.h1 < b.h1;
      if ((a.h1 & 0xFF) == 0) return false;  // the keys ended: equal
      return key.value(a.row).substr(depth + 16) < key.value(b.row).substr(depth + 16);
    });
    return;
  }
  RadixSortBy(e, n, &Entry::h1, scratch);
  RadixSortBy(e, n, &Entry::h0, scratch);
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && e[j].h0 == e[i].h0 && e[j].h1 == e[i].h1) ++j;
    // A word ending in a zero byte means the keys ended within it (keys hold
    // no zero byte), so the run has one key and stays in stored order. Runs
    // of one repeated value (a city, a common name) are common: check that
    // before reading deeper.
    if (j - i > 1 && (e[i].h1 & 0xFF) != 0) {
      const std::string_view first = key.value(e[i].row);
      size_t k = i + 1;
      while (k < j && key.value(e[k].row) == first) ++k;
      if (k < j) {
        for (size_t m = i; m < j; ++m) {
          const std::string_view v = key.value(e[m].row);
          e[m].h0 = DerivedColumn::BigEndianAt(v, depth + 16);
          e[m].h1 = DerivedColumn::BigEndianAt(v, depth + 24);
        }
        SortFrom(e + i, j - i, depth + 16, key, scratch);
      }
    }
    i = j;
  }
}

// Sorts `rows`, which are in stored order, by keys[k], keys[k+1], ...,
// keeping stored order among rows equal in all of them.
void SortByKeys(ds_row* rows, size_t n, const std::vector<const DerivedColumn*>& keys, size_t k, Scratch& scratch) {
  if (n < 2 || k == keys.size()) return;
  const DerivedColumn& key = *keys[k];
  std::vector<Entry> entries(n);
  for (size_t i = 0; i < n; ++i) entries[i] = {key.head(rows[i]), key.head2(rows[i]), rows[i]};
  SortFrom(entries.data(), n, 0, key, scratch);
  for (size_t i = 0; i < n; ++i) rows[i] = entries[i].row;
  if (k + 1 == keys.size()) return;
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && key.compare(rows[i], rows[j]) == 0) ++j;
    SortByKeys(rows + i, j - i, keys, k + 1, scratch);
    i = j;
  }
}

// The first sort of a large table: the rows are split by the first 16 bits
// of their first key (stable), and the parts are sorted on several threads.
void SortByKeysInParallel(std::vector<ds_row>& rows, const std::vector<const DerivedColumn*>& keys) {
  const size_t n = rows.size();
  const DerivedColumn& key = *keys.front();
  std::vector<size_t> start(65536 + 1, 0);
  for (ds_row r : rows) ++start[(key.head(r) >> 48) + 1];
  for (size_t b = 1; b <= 65536; ++b) start[b] += start[b - 1];
  {
    std::vector<ds_row> split(n);
    std::vector<size_t> at(start.begin(), start.end() - 1);
    for (ds_row r : rows) split[at[key.head(r) >> 48]++] = r;
    rows.swap(split);
  }
  std::vector<uint32_t> parts;
  for (uint32_t b = 0; b < 65536; ++b)
    if (start[b + 1] - start[b] > 1) parts.push_back(b);
  // Largest parts first, so that no thread is left with a big one at the end.
  std::sort(parts.begin(), parts.end(),
            [&](uint32_t a, uint32_t b) { return start[a + 1] - start[a] > start[b + 1] - start[b]; });
  std::atomic<size_t> next{0};
  const size_t threads = PieceCount(n, kMinParallelRows);
  ForEachPiece(threads, 1, [&](size_t, size_t, size_t) {
    auto scratch = std::make_unique<Scratch>();
    for (size_t p; (p = next.fetch_add(1)) < parts.size();) {
      const uint32_t b = parts[p];
      SortByKeys(rows.data() + start[b], start[b + 1] - start[b], keys, 0, *scratch);
    }
  });
}

}  // namespace

void RowOrder::sort(std::vector<ds_row>& rows, uint32_t place_bound) const {
  const std::vector<uint32_t>& places = *places_;
  {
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
      std::sort(rows.begin(), rows.end(), [&](ds_row a, ds_row b) {
        return places[a] != places[b] ? places[a] < places[b] : a < b;
      });
    } else {
      size_t k = 0;
      for (ds_row s : slots)
        if (s != kEmpty) rows[k++] = s;
    }
  }
  if (keys_.empty()) return;
  if (PieceCount(rows.size(), kMinParallelRows) > 1) {
    SortByKeysInParallel(rows, keys_);
  } else {
    auto scratch = std::make_unique<Scratch>();
    SortByKeys(rows.data(), rows.size(), keys_, 0, *scratch);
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
