// Bulk computation of keys finds the distinct texts first, in parallel: every
// text is hashed, and the hash picks one of a few shards; the rows are
// grouped by shard, and each shard, on its own thread, looks its texts up in
// a table of its own and asks the collator only for texts it has not seen.
// The shards' distinct keys are then ranked together, every row learns its
// value, and the keys are let go.
#include "SortKeyColumn.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>

#include "Collation.h"
#include "PackedTexts.h"
#include "Parallel.h"

namespace ds {
namespace {

constexpr size_t kMinPiece = 16384;

uint64_t BigEndianAt(std::string_view s, size_t at) {
  uint64_t h = 0;
  for (size_t i = 0; i < 8; ++i) {
    const size_t k = at + i;
    h = (h << 8) | (k < s.size() ? static_cast<unsigned char>(s[k]) : 0u);
  }
  return h;
}

template <typename V>
void Grow(V& v, size_t need) {
  if (need > v.capacity()) v.reserve(std::max(need, v.capacity() + v.capacity() / 2));
}

// Open addressing from a text's hash to the shard-local value that holds
// it. A slot points at the first text seen with its value, so that a
// lookup reads no other row's text from the table.
class TextTable {
 public:
  TextTable() : slots_(1024) {}

  // The value of `text`, whose hash is `h`; kNone when there is none.
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  uint32_t find(uint32_t h, std::string_view text) const {
    for (size_t i = index(h);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& s = slots_[i];
      if (s.value == kNone) return kNone;
      if (s.hash == h && s.length == text.size() && std::string_view(s.text, s.length) == text) return s.value;
    }
  }
  void insert(uint32_t h, std::string_view text, uint32_t value) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    place(Slot{text.data(), h, value, static_cast<uint32_t>(text.size())});
    ++used_;
  }

 private:
  struct Slot {
    const char* text = nullptr;
    uint32_t hash = 0;
    uint32_t value = kNone;
    uint32_t length = 0;
  };
  size_t index(uint32_t h) const {
    // The hash's other half chose the shard; mix before taking the table's share.
    return static_cast<size_t>((uint64_t{h} * 0x9E3779B97F4A7C15ull) >> 20) & (slots_.size() - 1);
  }
  void place(const Slot& s) {
    size_t i = index(s.hash);
    while (slots_[i].value != kNone) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = s;
  }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& s : old)
      if (s.value != kNone) place(s);
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
};

// One shard's distinct keys, value i's key the i-th text.
using ShardKeys = PackedTexts;

// A key's first 16 bytes as two big-endian integers, which settle most
// comparisons of two keys, and the value it belongs to.
struct KeyHead {
  uint64_t head, head2;
  uint32_t value;
  uint32_t shard;  // whose keys hold the value's
};

}  // namespace

SortKeyColumn::SortKeyColumn(int column) : column_(column) { positions_.push_back(0); }
SortKeyColumn::~SortKeyColumn() = default;

SortKeyMaker& SortKeyColumn::maker() {
  if (!maker_) maker_ = std::make_unique<SortKeyMaker>();
  return *maker_;
}

// The state of one bulk computation, phase by phase (SortKeyColumn::extend).
// Rows are numbered from 0 here: row i is stored row first + i. A row's
// text is read from the table again where it is needed, so that a row
// costs 17 bytes of room while the keys are made: at 3 million rows and
// more, the first ordering's work lists set the whole run's peak.
struct SortKeyColumn::BulkKeys {
  // A text to be keyed, as the grouping hands it to its shard.
  struct Item {
    uint32_t hash;   // the half of the text's hash that did not choose the shard
    uint32_t index;  // the row
  };
  static constexpr uint8_t kNoShard = 0xFF;

  BulkKeys(const TableData& table, int column_index, size_t first_row, size_t row_count)
      : data(table),
        column(column_index),
        first(first_row),
        count(row_count),
        pieces(std::max<size_t>(1, PieceCount(row_count, kMinPiece))),
        shards(pieces) {}

  ds_row row_of(size_t i) const { return static_cast<ds_row>(first + i); }
  std::string_view text_of(size_t i) const { return data.text(row_of(i), column); }
  size_t piece_begin(size_t p) const { return count * p / pieces; }

  // Phase 1: every text's hash and shard (kNoShard for a null), and how
  // many texts each piece of rows gives each shard.
  void hash_texts() {
    hashes.resize(count);
    shard_of.resize(count);
    counts.assign(pieces * shards, 0);
    RunPieces(pieces, pieces, [&](size_t begin, size_t end, size_t) {
      const std::hash<std::string_view> hash;
      for (size_t p = begin; p < end; ++p)
        for (size_t i = piece_begin(p); i < piece_begin(p + 1); ++i) {
          if (data.is_null(row_of(i), column)) {
            shard_of[i] = kNoShard;
            continue;
          }
          const uint64_t h = hash(text_of(i));
          hashes[i] = static_cast<uint32_t>(h);
          const size_t s = static_cast<size_t>(((h >> 32) * shards) >> 32);
          shard_of[i] = static_cast<uint8_t>(s);
          ++counts[p * shards + s];
        }
    });
  }

  // Phase 2: the texts grouped by shard, each group in row order, so that a
  // shard reads its own texts front to back and no other row's.
  void group_by_shard() {
    shard_start.assign(shards + 1, 0);
    std::vector<size_t> at(pieces * shards);
    size_t sum = 0;
    for (size_t s = 0; s < shards; ++s) {
      shard_start[s] = sum;
      for (size_t p = 0; p < pieces; ++p) {
        at[p * shards + s] = sum;
        sum += counts[p * shards + s];
      }
    }
    shard_start[shards] = sum;
    items.resize(sum);
    RunPieces(pieces, pieces, [&](size_t begin, size_t end, size_t) {
      for (size_t p = begin; p < end; ++p)
        for (size_t i = piece_begin(p); i < piece_begin(p + 1); ++i) {
          if (shard_of[i] == kNoShard) continue;
          items[at[p * shards + shard_of[i]]++] = Item{hashes[i], static_cast<uint32_t>(i)};
        }
    });
    UninitialisedVector<uint32_t>().swap(hashes);
  }

  // Phase 3: each shard finds its distinct texts and asks the collator once
  // for each; every row learns its text's value within its shard.
  void key_distinct_texts() {
    parts.assign(shards, ShardKeys());
    first_rows.assign(shards, {});
    local.resize(count);
    RunPieces(shards, shards, [&](size_t begin, size_t end, size_t) {
      for (size_t shard = begin; shard < end; ++shard) {
        ShardKeys& part = parts[shard];
        TextTable table;
        SortKeyMaker maker;
        std::string key;
        for (size_t k = shard_start[shard]; k < shard_start[shard + 1]; ++k) {
          const Item& item = items[k];
          const std::string_view text = text_of(item.index);
          uint32_t v = table.find(item.hash, text);
          if (v == TextTable::kNone) {
            maker.make(text, key);
            if (key.size() > PackedTexts::kMaxBytes - part.text_bytes())
              throw std::length_error("sort keys exceed 4 GiB");
            v = static_cast<uint32_t>(part.size());
            part.make_room(1, key.size());
            first_rows[shard].push_back(item.index);
            part.append(key);
            table.insert(item.hash, text, v);
          }
          local[item.index] = v;
        }
      }
    });
    UninitialisedVector<Item>().swap(items);
  }

  const TableData& data;
  const int column;
  const size_t first, count;
  const size_t pieces;  // of rows, for phases 1 and 2
  const size_t shards;

  UninitialisedVector<uint32_t> hashes;   // phase 1, by row
  UninitialisedVector<uint8_t> shard_of;  // phase 1, by row
  std::vector<size_t> counts;             // phase 1: texts by piece and shard
  std::vector<size_t> shard_start;        // phase 2: where each shard's items begin
  UninitialisedVector<Item> items;        // phase 2
  std::vector<ShardKeys> parts;           // phase 3: each shard's distinct keys
  std::vector<std::vector<uint32_t>> first_rows;  // phase 3: the first row of each
  UninitialisedVector<uint32_t> local;    // phase 3, by row: the value within its shard
};

void SortKeyColumn::extend(const TableData& data) {
  const size_t first = covered();
  const size_t count = data.row_count() - first;
  if (count == 0) return;
  if (first > 0) {
    // Rows the column already knows are ranked: the new ones are placed
    // among them one by one.
    Addition a;
    for (size_t r = first; r < data.row_count(); ++r) {
      const ds_row row = static_cast<ds_row>(r);
      prepare(data, data.is_null(row, column_), data.text(row, column_), a);
      append(a);
    }
    return;
  }
  BulkKeys bulk(data, column_, first, count);
  bulk.hash_texts();
  bulk.group_by_shard();
  bulk.key_distinct_texts();

  // Value 1 + base[s] + i is shard s's i-th key.
  std::vector<uint32_t> base(bulk.shards);
  size_t values = 0;
  for (size_t s = 0; s < bulk.shards; ++s) {
    base[s] = static_cast<uint32_t>(values);
    values += bulk.parts[s].size();
  }
  // Positions are 2r + 2 for a rank r below the count of values.
  if (values >= 0x7FFFFFF0u) throw std::length_error("too many distinct values");
  UninitialisedVector<uint32_t> ids;
  ids.reserve(WithRoomToGrow(count));
  ids.resize(count);
  RunPieces(count, PieceCount(count, kMinPiece), [&](size_t begin, size_t end, size_t) {
    for (size_t i = begin; i < end; ++i)
      ids[i] = bulk.shard_of[i] == BulkKeys::kNoShard ? kNullValue : 1 + base[bulk.shard_of[i]] + bulk.local[i];
  });
  UninitialisedVector<uint8_t>().swap(bulk.shard_of);
  UninitialisedVector<uint32_t>().swap(bulk.local);

  // The keys in order: sorted by the 16 bytes kept with each, which settle
  // most pairs without reading a key; only keys equal in those bytes are
  // compared whole. Many values: split by the first two key bytes, the parts
  // sorted on several threads.
  const auto key_of = [&](const KeyHead& k) { return bulk.parts[k.shard].text(k.value - 1 - base[k.shard]); };
  const auto less = [&](const KeyHead& a, const KeyHead& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.head2 != b.head2) return a.head2 < b.head2;
    return key_of(a) < key_of(b);
  };
  const auto make_head = [&](size_t shard, size_t i) {
    const std::string_view key = bulk.parts[shard].text(i);
    return KeyHead{BigEndianAt(key, 0), BigEndianAt(key, 8), static_cast<uint32_t>(1 + base[shard] + i),
                   static_cast<uint32_t>(shard)};
  };
  std::vector<KeyHead> order(values);
  const size_t threads = PieceCount(values, kMinPiece);
  if (threads <= 1) {
    for (size_t shard = 0, v = 0; shard < bulk.shards; ++shard)
      for (size_t i = 0; i < bulk.parts[shard].size(); ++i) order[v++] = make_head(shard, i);
    std::sort(order.begin(), order.end(), less);
  } else {
    // Counted by the keys' first two bytes, then each dropped into its part.
    std::vector<size_t> start(65536 + 1, 0);
    const auto top = [](std::string_view key) {
      return (key.size() > 0 ? size_t{static_cast<unsigned char>(key[0])} << 8 : 0) |
             (key.size() > 1 ? size_t{static_cast<unsigned char>(key[1])} : 0);
    };
    for (size_t shard = 0; shard < bulk.shards; ++shard)
      for (size_t i = 0; i < bulk.parts[shard].size(); ++i) ++start[top(bulk.parts[shard].text(i)) + 1];
    for (size_t b = 1; b <= 65536; ++b) start[b] += start[b - 1];
    std::vector<size_t> at(start.begin(), start.end() - 1);
    for (size_t shard = 0; shard < bulk.shards; ++shard)
      for (size_t i = 0; i < bulk.parts[shard].size(); ++i) {
        const KeyHead k = make_head(shard, i);
        order[at[k.head >> 48]++] = k;
      }
    std::vector<uint32_t> parts;
    for (uint32_t b = 0; b < 65536; ++b)
      if (start[b + 1] - start[b] > 1) parts.push_back(b);
    std::sort(parts.begin(), parts.end(),
              [&](uint32_t x, uint32_t y) { return start[x + 1] - start[x] > start[y + 1] - start[y]; });
    std::atomic<size_t> next{0};
    RunPieces(threads, threads, [&](size_t, size_t, size_t) {
      for (size_t p; (p = next.fetch_add(1)) < parts.size();)
        std::sort(order.begin() + static_cast<ptrdiff_t>(start[parts[p]]),
                  order.begin() + static_cast<ptrdiff_t>(start[parts[p] + 1]), less);
    });
  }

  // Ranks: equal keys share one, held by the first row of the first value.
  UninitialisedVector<uint32_t> positions;
  positions.reserve(WithRoomToGrow(values + 1));
  positions.resize(values + 1);
  positions[kNullValue] = 0;
  std::vector<Holder> holders;
  uint32_t rank = 0;
  for (size_t i = 0; i < values; ++i) {
    const bool next_rank = i > 0 && less(order[i - 1], order[i]);
    if (next_rank) ++rank;
    if (i == 0 || next_rank) {
      const KeyHead& k = order[i];
      holders.push_back(
          Holder{rank, static_cast<ds_row>(first + bulk.first_rows[k.shard][k.value - 1 - base[k.shard]]), k.head});
    }
    positions[order[i].value] = RankedPosition(rank);
  }
  std::vector<KeyHead>().swap(order);
  std::vector<ShardKeys>().swap(bulk.parts);

  ids_.swap(ids);
  positions_.swap(positions);
  holders_.swap(holders);
  first_late_ = static_cast<uint32_t>(values + 1);
}

int SortKeyColumn::compare_with_holder(const TableData& data, std::string_view text, uint64_t head,
                                       const Holder& h) {
  if (head != h.head) return head < h.head ? -1 : 1;
  return maker().compare(text, data.text(h.row, column_));
}

void SortKeyColumn::prepare(const TableData& data, bool is_null, std::string_view text, Addition& out) {
  out.value = kNullValue;
  out.position = 0;
  out.is_new = false;
  out.key.clear();
  Grow(ids_, ids_.size() + 1);
  if (is_null) return;
  maker().make(text, out.key);

  // Among the ranks: by the first bytes of the keys, kept beside the ranks,
  // and where those are equal by the collator's comparison with the rank's
  // text, which stops at the first letter that differs.
  const uint64_t head = BigEndianAt(out.key, 0);
  size_t lo = 0, hi = holders_.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const int c = compare_with_holder(data, text, head, holders_[mid]);
    if (c == 0) {
      out.value = ids_[holders_[mid].row];
      return;
    }
    if (c < 0) hi = mid;
    else lo = mid + 1;
  }
  // Just above the highest rank below the key that some row holds.
  const uint32_t above = lo > 0 ? holders_[lo - 1].rank + 1 : 0;

  const auto at = find_late(out.key, head);
  if (at != late_by_key_.end() && late_key(*at) == out.key) {
    out.value = *at;
    return;
  }
  if (positions_.size() >= 0x7FFFFFF0u) throw std::length_error("too many distinct values");
  Grow(positions_, positions_.size() + 1);
  Grow(late_keys_, late_keys_.size() + 1);
  Grow(late_heads_, late_heads_.size() + 1);
  Grow(late_by_key_, late_by_key_.size() + 1);
  out.value = static_cast<uint32_t>(positions_.size());
  out.position = LatePosition(above);
  out.is_new = true;
}

std::vector<uint32_t>::iterator SortKeyColumn::find_late(std::string_view key, uint64_t head) {
  return std::lower_bound(late_by_key_.begin(), late_by_key_.end(), key, [&](uint32_t v, std::string_view k) {
    const uint64_t h = late_head(v);
    return h != head ? h < head : late_key(v) < k;
  });
}

void SortKeyColumn::append(Addition& a) {
  if (a.is_new) {
    positions_.push_back(a.position);
    late_keys_.push_back(std::move(a.key));
    const std::string_view key = late_keys_.back();
    const uint64_t head = BigEndianAt(key, 0);
    late_heads_.push_back(head);
    late_by_key_.insert(find_late(key, head), a.value);
  }
  ids_.push_back(a.value);
}

void SortKeyColumn::blank(ds_row row) {
  if (row >= covered()) return;
  const uint32_t v = ids_[row];
  if (v == kNullValue) return;
  ids_[row] = kNullValue;
  const uint32_t position = positions_[v];
  const auto holds = [&](uint32_t id) { return positions_[id] == position; };
  if (v >= first_late_) {
    if (std::find(ids_.begin(), ids_.end(), v) != ids_.end()) return;
    late_by_key_.erase(find_late(late_key(v), late_head(v)));
    std::string().swap(late_keys_[v - first_late_]);
    return;
  }
  const uint32_t rank = (position - 2) / 2;
  const auto h = std::lower_bound(holders_.begin(), holders_.end(), rank,
                                  [](const Holder& x, uint32_t r) { return x.rank < r; });
  if (h == holders_.end() || h->rank != rank || h->row != row) return;
  const auto other = std::find_if(ids_.begin(), ids_.end(), holds);
  if (other != ids_.end()) {
    h->row = static_cast<ds_row>(other - ids_.begin());
    return;
  }
  // The late values just above this rank now lie just above the rank below.
  const uint32_t above = h == holders_.begin() ? 0 : (h - 1)->rank + 1;
  for (uint32_t late : late_by_key_)
    if (positions_[late] == LatePosition(rank + 1)) positions_[late] = LatePosition(above);
  holders_.erase(h);
}

std::vector<uint32_t> SortKeyColumn::ranks() const {
  // Every value counts the values before it in the order: a ranked value
  // the ranks and the late values below it, a late value the ranks below it
  // and the late values before it.
  std::vector<uint32_t> late(late_by_key_);
  std::stable_sort(late.begin(), late.end(), [this](uint32_t a, uint32_t b) { return positions_[a] < positions_[b]; });
  std::vector<uint32_t> late_positions(late.size());
  for (size_t i = 0; i < late.size(); ++i) late_positions[i] = positions_[late[i]];
  std::vector<uint32_t> rank(value_count(), 0);
  RunPieces(first_late_, PieceCount(first_late_, kMinPiece), [&](size_t begin, size_t end, size_t) {
    for (size_t v = std::max<size_t>(begin, 1); v < end; ++v) {
      const uint32_t p = positions_[v];
      const size_t below = static_cast<size_t>(
          std::lower_bound(late_positions.begin(), late_positions.end(), p) - late_positions.begin());
      rank[v] = static_cast<uint32_t>(1 + (p - 2) / 2 + below);
    }
  });
  for (size_t i = 0; i < late.size(); ++i)
    rank[late[i]] = static_cast<uint32_t>(1 + (late_positions[i] - 1) / 2 + i);
  return rank;
}

}  // namespace ds
