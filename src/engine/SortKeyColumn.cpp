// Bulk computation of keys finds the distinct texts first, in parallel: every
// text is hashed, and the hash picks one of a few shards; the texts are
// grouped by shard, and each shard, on its own thread, looks its texts up in
// a table of its own and asks the collator only for texts it has not seen.
// The shards' values are then joined.
#include "SortKeyColumn.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>

#include "Collation.h"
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

// Open addressing from a text's hash to the shard-local value that holds it.
class TextTable {
 public:
  TextTable() : slots_(1024) {}

  // The value of the text with hash `h` for which same(item) holds, where
  // item is what insert() was given with it; kNone when there is none.
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  template <typename SameText>
  uint32_t find(uint64_t h, SameText same) const {
    for (size_t i = index(h);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& s = slots_[i];
      if (s.value == kNone) return kNone;
      if (s.hash == h && same(s.item)) return s.value;
    }
  }
  void insert(uint64_t h, uint32_t item, uint32_t value) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    place(Slot{h, value, item});
    ++used_;
  }

 private:
  struct Slot {
    uint64_t hash = 0;
    uint32_t value = kNone;
    uint32_t item = 0;
  };
  size_t index(uint64_t h) const {
    // The high bits chose the shard; mix before taking the table's share.
    return static_cast<size_t>((h * 0x9E3779B97F4A7C15ull) >> 20) & (slots_.size() - 1);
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

struct Shard {
  std::string arena;
  std::vector<CellRef> refs;
};

}  // namespace

SortKeyColumn::SortKeyColumn(int column) : column_(column) { values_.push_back(Value{}); }
SortKeyColumn::~SortKeyColumn() = default;

SortKeyColumn::Value SortKeyColumn::MakeValue(std::string_view key, uint32_t offset) {
  Value v;
  v.ref.offset = offset;
  v.ref.length = static_cast<uint32_t>(key.size());
  v.head = BigEndianAt(key, 0);
  v.head2 = BigEndianAt(key, 8);
  return v;
}

void SortKeyColumn::derive(std::string_view text, std::string& out) {
  if (!maker_) maker_ = std::make_unique<SortKeyMaker>();
  maker_->make(text, out);
}

void SortKeyColumn::reserve_one(size_t bytes) {
  if (bytes > CellRef::kNull - 1 - arena_.size()) throw std::length_error("sort keys exceed 4 GiB");
  if (values_.size() >= 0xFFFFFFFEu) throw std::length_error("too many distinct values");
  Grow(values_, values_.size() + 1);
  Grow(ids_, ids_.size() + 1);
  Grow(arena_, arena_.size() + bytes);
}

void SortKeyColumn::append(bool is_null, std::string_view key) {
  if (is_null) {
    ids_.push_back(kNullValue);
    return;
  }
  values_.push_back(MakeValue(key, static_cast<uint32_t>(arena_.size())));
  arena_.append(key.data(), key.size());
  ids_.push_back(static_cast<uint32_t>(values_.size() - 1));
}

// The state of one bulk computation, phase by phase (SortKeyColumn::extend).
// Rows are numbered from 0 here: row i is stored row first + i.
struct SortKeyColumn::BulkKeys {
  // A text to be keyed, as the grouping hands it to its shard.
  struct Item {
    uint64_t hash;
    const char* text;
    uint32_t length;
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
          const uint64_t h = hash(data.text(row_of(i), column));
          hashes[i] = h;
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
          const std::string_view text = data.text(row_of(i), column);
          items[at[p * shards + shard_of[i]]++] =
              Item{hashes[i], text.data(), static_cast<uint32_t>(text.size()), static_cast<uint32_t>(i)};
        }
    });
    UninitialisedVector<uint64_t>().swap(hashes);
  }

  // Phase 3: each shard finds its distinct texts and asks the collator once
  // for each; every row learns its text's value within its shard.
  void key_distinct_texts() {
    parts.assign(shards, Shard());
    local.resize(count);
    RunPieces(shards, shards, [&](size_t begin, size_t end, size_t) {
      for (size_t shard = begin; shard < end; ++shard) {
        Shard& part = parts[shard];
        TextTable table;
        SortKeyMaker maker;
        std::string key;
        for (size_t k = shard_start[shard]; k < shard_start[shard + 1]; ++k) {
          const Item& item = items[k];
          const std::string_view text(item.text, item.length);
          uint32_t v = table.find(item.hash, [&](uint32_t seen) {
            return items[seen].length == item.length && std::string_view(items[seen].text, item.length) == text;
          });
          if (v == TextTable::kNone) {
            maker.make(text, key);
            if (part.arena.size() + key.size() >= CellRef::kNull) throw std::length_error("sort keys exceed 4 GiB");
            v = static_cast<uint32_t>(part.refs.size());
            part.refs.push_back(CellRef{static_cast<uint32_t>(part.arena.size()), static_cast<uint32_t>(key.size())});
            part.arena += key;
            table.insert(item.hash, static_cast<uint32_t>(k), v);
          }
          local[item.index] = v;
        }
      }
    });
  }

  const TableData& data;
  const int column;
  const size_t first, count;
  const size_t pieces;  // of rows, for phases 1 and 2
  const size_t shards;

  UninitialisedVector<uint64_t> hashes;   // phase 1, by row
  UninitialisedVector<uint8_t> shard_of;  // phase 1, by row
  std::vector<size_t> counts;             // phase 1: texts by piece and shard
  std::vector<size_t> shard_start;        // phase 2: where each shard's items begin
  UninitialisedVector<Item> items;        // phase 2
  std::vector<Shard> parts;               // phase 3: each shard's distinct keys
  UninitialisedVector<uint32_t> local;    // phase 3, by row: the value within its shard
};

void SortKeyColumn::extend(const TableData& data) {
  const size_t first = covered();
  const size_t count = data.row_count() - first;
  if (count == 0) return;
  BulkKeys bulk(data, column_, first, count);
  bulk.hash_texts();
  bulk.group_by_shard();
  bulk.key_distinct_texts();
  join(bulk);
}

void SortKeyColumn::join(BulkKeys& bulk) {
  // Shard s's values follow those of the shards before it. Every limit is
  // checked and all room is made before anything changes.
  size_t bytes = 0, values = 0;
  for (const Shard& p : bulk.parts) {
    bytes += p.arena.size();
    values += p.refs.size();
  }
  if (bytes > CellRef::kNull - 1 - arena_.size()) throw std::length_error("sort keys exceed 4 GiB");
  if (values >= 0xFFFFFFFEu - values_.size()) throw std::length_error("too many distinct values");
  arena_.reserve(WithRoomToGrow(arena_.size() + bytes));
  values_.reserve(WithRoomToGrow(values_.size() + values));
  ids_.reserve(WithRoomToGrow(ids_.size() + bulk.count));
  std::vector<uint32_t> base(bulk.shards);
  for (size_t s = 0; s < bulk.shards; ++s) {
    Shard& part = bulk.parts[s];
    base[s] = static_cast<uint32_t>(values_.size());
    const uint32_t offset = static_cast<uint32_t>(arena_.size());
    for (const CellRef& r : part.refs)
      values_.push_back(MakeValue(std::string_view(part.arena.data() + r.offset, r.length), offset + r.offset));
    arena_ += part.arena;
    std::string().swap(part.arena);
  }
  const size_t old = ids_.size();
  ids_.resize(old + bulk.count);
  RunPieces(bulk.count, PieceCount(bulk.count, kMinPiece), [&](size_t begin, size_t end, size_t) {
    for (size_t i = begin; i < end; ++i)
      ids_[old + i] = bulk.shard_of[i] == BulkKeys::kNoShard ? kNullValue : base[bulk.shard_of[i]] + bulk.local[i];
  });
}

std::vector<uint32_t> SortKeyColumn::ranks() const {
  // Sorted by the 16 bytes kept with each value, which settle most pairs
  // without reading a key; only values equal in those bytes compare their
  // keys. Many values: split by the first two key bytes, the parts sorted on
  // several threads.
  struct Head {
    uint64_t head, head2;
    uint32_t value;
  };
  const size_t n = values_.size();
  const auto less = [this](const Head& a, const Head& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.head2 != b.head2) return a.head2 < b.head2;
    return compare_values(a.value, b.value) < 0;
  };
  std::vector<Head> order(n);
  const size_t threads = PieceCount(n, kMinPiece);
  if (threads <= 1) {
    for (uint32_t v = 0; v < n; ++v) order[v] = {values_[v].head, values_[v].head2, v};
    std::sort(order.begin(), order.end(), less);
  } else {
    std::vector<size_t> start(65536 + 1, 0);
    for (const Value& v : values_) ++start[(v.head >> 48) + 1];
    for (size_t b = 1; b <= 65536; ++b) start[b] += start[b - 1];
    std::vector<size_t> at(start.begin(), start.end() - 1);
    for (uint32_t v = 0; v < n; ++v) order[at[values_[v].head >> 48]++] = {values_[v].head, values_[v].head2, v};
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
  std::vector<uint32_t> rank(n);
  uint32_t r = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && compare_values(order[i - 1].value, order[i].value) != 0) ++r;
    rank[order[i].value] = r;
  }
  return rank;
}

}  // namespace ds
