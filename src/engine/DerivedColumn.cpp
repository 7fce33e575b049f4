// Bulk computation splits the rows into pieces, one thread each; a piece
// writes into its own arena, and the pieces are joined in row order. Sort
// keys are the expensive part (about a microsecond a text), and columns such
// as a city repeat their values, so a piece remembers the keys of texts it
// has seen, as long as that pays off.
#include "DerivedColumn.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "Collation.h"
#include "Fold.h"
#include "Parallel.h"

namespace ds {
namespace {

constexpr size_t kMinPiece = 16384;

// After this many lookups a piece stops remembering texts when fewer than a
// tenth of them were repeats.
constexpr size_t kRepeatTrial = 4096;

// What one thread produces for its rows. Offsets in refs count from the start of this piece's own
// arena until the join shifts them; heads2 stays empty for folded values.
struct Piece {
  std::string arena;
  std::vector<CellRef> refs;
  std::vector<uint64_t> heads;
  std::vector<uint64_t> heads2;
};

}  // namespace

DerivedColumn::DerivedColumn(int column, Kind kind) : column_(column), kind_(kind) {}
// Defined here because the header only declares SortKeyMaker, and destroying maker_ needs the
// complete type.
DerivedColumn::~DerivedColumn() = default;

uint64_t DerivedColumn::make_head(bool is_null, std::string_view value) const {
  if (kind_ == Kind::kFolded) {
    if (is_null) return kNullHead;
    uint64_t h = 0;
    std::memcpy(&h, value.data(), std::min<size_t>(8, value.size()));
    return h;
  }
  // A null sort key comes in as an empty value and so gets head 0.
  return BigEndianAt(value, 0);
}

uint64_t DerivedColumn::BigEndianAt(std::string_view value, size_t at) {
  uint64_t h = 0;
  for (size_t i = 0; i < 8; ++i) {
    const size_t k = at + i;
    // The first byte ends up highest and missing bytes count as zero: "AB" from 0 gives
    // 0x4142000000000000, so integer order agrees with byte order.
    h = (h << 8) | (k < value.size() ? static_cast<unsigned char>(value[k]) : 0u);
  }
  return h;
}

void DerivedColumn::derive(std::string_view text, std::string& out) {
  if (kind_ == Kind::kFolded) {
    FoldText(text, out);
    return;
  }
  // Calls for sort keys share this maker and its buffers, so two threads must not derive on one
  // column at once.
  if (!maker_) maker_ = std::make_unique<SortKeyMaker>();
  maker_->make(text, out);
}

void DerivedColumn::reserve_one(size_t bytes) {
  // Offsets and lengths are 32-bit, so the arena may hold at most kNull - 1 bytes. Subtracting
  // from the limit, which the arena never exceeds, avoids an overflowing sum.
  if (bytes > CellRef::kNull - 1 - arena_.size())
    throw std::length_error("derived values exceed 4 GiB");
  const auto grow = [](auto& v, size_t need) {
    // Reserving just the needed size could reallocate on every added row. Growing by half spreads
    // that cost: at capacity 1000, a need of 1001 reserves 1500.
    if (need > v.capacity()) v.reserve(std::max(need, v.capacity() + v.capacity() / 2));
  };
  grow(refs_, refs_.size() + 1);
  grow(heads_, heads_.size() + 1);
  if (kind_ == Kind::kSortKey) grow(heads2_, heads2_.size() + 1);
  grow(arena_, arena_.size() + bytes);
}

// Relies on the room made by reserve_one(), so that no push can fail halfway and leave refs_ and
// heads_ with different lengths.
void DerivedColumn::append(bool is_null, std::string_view value) {
  CellRef ref;
  if (!is_null) {
    ref.offset = static_cast<uint32_t>(arena_.size());
    ref.length = static_cast<uint32_t>(value.size());
    arena_.append(value.data(), value.size());
  }
  refs_.push_back(ref);
  heads_.push_back(make_head(is_null, value));
  if (kind_ == Kind::kSortKey) heads2_.push_back(BigEndianAt(value, 8));
}

// Works in two phases: the pieces are computed aside, then joined onto the members. Expects at
// least covered() rows in the table, since the count is an unsigned difference.
void DerivedColumn::extend(const TableData& data) {
  const size_t first = covered();
  const size_t count = data.row_count() - first;
  if (count == 0) return;
  const bool remember = kind_ == Kind::kSortKey;

  std::vector<Piece> pieces(PieceCount(count, kMinPiece));
  ForEachPiece(count, kMinPiece, [&](size_t begin, size_t end, size_t chunk) {
    Piece& piece = pieces[chunk];
    piece.refs.reserve(end - begin);
    piece.heads.reserve(end - begin);
    if (kind_ == Kind::kSortKey) piece.heads2.reserve(end - begin);
    std::unique_ptr<SortKeyMaker> maker;
    // The member maker_ cannot be shared between the pieces, so each one clones its own collator.
    if (kind_ == Kind::kSortKey) maker = std::make_unique<SortKeyMaker>();
    // The keys are views into the table's own texts, so the table must not change while this runs.
    std::unordered_map<std::string_view, CellRef> seen;
    bool remembering = remember;
    size_t lookups = 0, repeats = 0;
    std::string value;
    for (size_t i = begin; i < end; ++i) {
      const ds_row row = static_cast<ds_row>(first + i);
      CellRef ref;
      if (data.is_null(row, column_)) {
        piece.refs.push_back(ref);
        piece.heads.push_back(make_head(true, {}));
        // Nulls take a slot too, so that heads2 keeps the same row index as refs.
        if (kind_ == Kind::kSortKey) piece.heads2.push_back(0);
        continue;
      }
      const std::string_view text = data.text(row, column_);
      if (remembering) {
        ++lookups;
        auto found = seen.find(text);
        if (found != seen.end()) {
          ++repeats;
          // Rebuilt from the offset on every hit, because the arena may have moved as it grew.
          const std::string_view known(piece.arena.data() + found->second.offset, found->second.length);
          // Repeats share one stored key, which lets compare() see the same offset and length and
          // return 0 without reading the bytes.
          piece.refs.push_back(found->second);
          piece.heads.push_back(make_head(false, known));
          piece.heads2.push_back(BigEndianAt(known, 8));
          continue;
        }
      }
      if (kind_ == Kind::kFolded) {
        FoldText(text, value);
      } else {
        maker->make(text, value);
      }
      ref.offset = static_cast<uint32_t>(piece.arena.size());
      ref.length = static_cast<uint32_t>(value.size());
      if (piece.arena.size() + value.size() >= CellRef::kNull)
        throw std::length_error("derived values exceed 4 GiB");
      piece.arena += value;
      piece.refs.push_back(ref);
      piece.heads.push_back(make_head(false, value));
      if (kind_ == Kind::kSortKey) piece.heads2.push_back(BigEndianAt(value, 8));
      if (remembering) {
        seen.emplace(text, ref);
        // Reached only after a miss. At the 4096th lookup, 409 repeats (4090 < 4096) end the
        // remembering, while 410 keep it going.
        if (lookups == kRepeatTrial && repeats * 10 < lookups) {
          remembering = false;
          // Swapping with an empty map gives the memory back at once.
          std::unordered_map<std::string_view, CellRef>().swap(seen);
        }
      }
    }
  });

  // Join the pieces in row order.
  size_t bytes = 0;
  for (const Piece& p : pieces) bytes += p.arena.size();
  if (bytes > CellRef::kNull - 1 - arena_.size()) throw std::length_error("derived values exceed 4 GiB");
  // All the room is made before any member's content changes. The loop below then has nothing left
  // to allocate, which is what keeps the strong guarantee.
  arena_.reserve(arena_.size() + bytes);
  refs_.reserve(refs_.size() + count);
  heads_.reserve(heads_.size() + count);
  if (kind_ == Kind::kSortKey) heads2_.reserve(heads2_.size() + count);
  for (Piece& p : pieces) {
    const uint32_t base = static_cast<uint32_t>(arena_.size());
    arena_ += p.arena;
    for (CellRef r : p.refs) {
      // With 1000 bytes already in arena_, a piece's offset 20 becomes 1020.
      if (!r.is_null()) r.offset += base;
      refs_.push_back(r);
    }
    heads_.insert(heads_.end(), p.heads.begin(), p.heads.end());
    heads2_.insert(heads2_.end(), p.heads2.begin(), p.heads2.end());
    // Frees each piece's bytes once copied, so that the doubled memory shrinks as the join
    // proceeds.
    std::string().swap(p.arena);
  }
}

}  // namespace ds
