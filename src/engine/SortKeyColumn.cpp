// Bulk computation of keys finds the distinct texts first, in parallel: every
// text is hashed, and the hash picks one of a few shards; each shard, on its
// own thread, looks its texts up in a table of its own and asks the collator
// only for texts it has not seen. The shards' values are then joined.
#include "SortKeyColumn.h"

#include <algorithm>
#include <functional>
#include <numeric>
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

  // The value of the text of `row` (hash `h`), or kNone.
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  template <typename SameText>
  uint32_t find(uint64_t h, SameText same) const {
    for (size_t i = index(h);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& s = slots_[i];
      if (s.value == kNone) return kNone;
      if (s.hash == h && same(s.row)) return s.value;
    }
  }
  void insert(uint64_t h, ds_row row, uint32_t value) {
    if (2 * (used_ + 1) > slots_.size()) grow();
    place(Slot{h, value, row});
    ++used_;
  }

 private:
  struct Slot {
    uint64_t hash = 0;
    uint32_t value = kNone;
    ds_row row = 0;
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

void SortKeyColumn::extend(const TableData& data) {
  const size_t first = covered();
  const size_t count = data.row_count() - first;
  if (count == 0) return;
  const size_t shards = std::max<size_t>(1, PieceCount(count, kMinPiece));
  const auto row_of = [first](size_t i) { return static_cast<ds_row>(first + i); };

  // Every text's hash and shard (kNoShard for a null), so that the shards
  // below read one byte a row to find theirs.
  constexpr uint8_t kNoShard = 0xFF;
  std::vector<uint64_t> hashes(count);
  std::vector<uint8_t> shard_of(count);
  ForEachPiece(count, kMinPiece, [&](size_t begin, size_t end, size_t) {
    const std::hash<std::string_view> hash;
    for (size_t i = begin; i < end; ++i) {
      if (data.is_null(row_of(i), column_)) {
        shard_of[i] = kNoShard;
        continue;
      }
      const uint64_t h = hash(data.text(row_of(i), column_));
      hashes[i] = h;
      shard_of[i] = static_cast<uint8_t>(((h >> 32) * shards) >> 32);
    }
  });

  // Each shard reads every row's hash and takes the rows that fall to it.
  std::vector<Shard> parts(shards);
  std::vector<uint32_t> local(count);
  ForEachPiece(shards, 1, [&](size_t begin, size_t end, size_t) {
   for (size_t shard = begin; shard < end; ++shard) {
    Shard& part = parts[shard];
    TextTable table;
    SortKeyMaker maker;
    std::string key;
    for (size_t i = 0; i < count; ++i) {
      if (shard_of[i] != shard) continue;
      const ds_row row = row_of(i);
      const std::string_view text = data.text(row, column_);
      uint32_t v = table.find(hashes[i], [&](ds_row seen) { return data.text(seen, column_) == text; });
      if (v == TextTable::kNone) {
        maker.make(text, key);
        if (part.arena.size() + key.size() >= CellRef::kNull) throw std::length_error("sort keys exceed 4 GiB");
        v = static_cast<uint32_t>(part.refs.size());
        part.refs.push_back(CellRef{static_cast<uint32_t>(part.arena.size()), static_cast<uint32_t>(key.size())});
        part.arena += key;
        table.insert(hashes[i], row, v);
      }
      local[i] = v;
    }
   }
  });

  // Join: shard s's values follow those of the shards before it.
  size_t bytes = 0, values = 0;
  for (const Shard& p : parts) {
    bytes += p.arena.size();
    values += p.refs.size();
  }
  if (bytes > CellRef::kNull - 1 - arena_.size()) throw std::length_error("sort keys exceed 4 GiB");
  if (values >= 0xFFFFFFFEu - values_.size()) throw std::length_error("too many distinct values");
  arena_.reserve(arena_.size() + bytes);
  values_.reserve(values_.size() + values);
  ids_.reserve(ids_.size() + count);
  std::vector<uint32_t> base(shards);
  for (size_t s = 0; s < shards; ++s) {
    base[s] = static_cast<uint32_t>(values_.size());
    const uint32_t offset = static_cast<uint32_t>(arena_.size());
    for (const CellRef& r : parts[s].refs)
      values_.push_back(MakeValue(std::string_view(parts[s].arena.data() + r.offset, r.length), offset + r.offset));
    arena_ += parts[s].arena;
    std::string().swap(parts[s].arena);
  }
  for (size_t i = 0; i < count; ++i)
    ids_.push_back(shard_of[i] == kNoShard ? kNullValue : base[shard_of[i]] + local[i]);
}

std::vector<uint32_t> SortKeyColumn::ranks() const {
  std::vector<uint32_t> order(values_.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) { return compare_values(a, b) < 0; });
  std::vector<uint32_t> rank(values_.size());
  uint32_t r = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && compare_values(order[i - 1], order[i]) != 0) ++r;
    rank[order[i]] = r;
  }
  return rank;
}

}  // namespace ds
