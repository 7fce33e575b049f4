// Bulk folding splits the rows into pieces, one thread each; a piece writes
// into its own arena, and the pieces are joined in row order.
#include "FoldedColumn.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "Fold.h"
#include "Parallel.h"

namespace ds {
namespace {

constexpr size_t kMinPiece = 16384;

struct Piece {
  std::string arena;
  std::vector<CellRef> refs;
  std::vector<uint64_t> heads;
};

template <typename V>
void Grow(V& v, size_t need) {
  if (need > v.capacity()) v.reserve(std::max(need, v.capacity() + v.capacity() / 2));
}

}  // namespace

uint64_t FoldedColumn::Head(std::string_view text) {
  uint64_t h = 0;
  if (text.size() >= 8) {
    // Byte i at bits 8i is the little-endian reading of the first 8 bytes.
    unsigned char b[8];
    std::memcpy(b, text.data(), 8);
    for (size_t i = 0; i < 8; ++i) h |= uint64_t{b[i]} << (8 * i);
    return h;
  }
  for (size_t i = 0; i < text.size(); ++i) h |= uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
  return h;
}

void FoldedColumn::derive(std::string_view text, std::string& out) { FoldText(text, out); }

void FoldedColumn::reserve_one(size_t bytes) {
  if (bytes > CellRef::kNull - 1 - arena_.size()) throw std::length_error("folded texts exceed 4 GiB");
  Grow(refs_, refs_.size() + 1);
  Grow(heads_, heads_.size() + 1);
  Grow(arena_, arena_.size() + bytes);
}

void FoldedColumn::append(bool is_null, std::string_view folded) {
  CellRef ref;
  if (!is_null) {
    ref.offset = static_cast<uint32_t>(arena_.size());
    ref.length = static_cast<uint32_t>(folded.size());
    arena_.insert(arena_.end(), folded.begin(), folded.end());
  }
  refs_.push_back(ref);
  heads_.push_back(is_null ? kNullHead : Head(folded));
}

void FoldedColumn::extend(const TableData& data) {
  const size_t first = covered();
  const size_t count = data.row_count() - first;
  if (count == 0) return;

  std::vector<Piece> pieces(PieceCount(count, kMinPiece));
  RunPieces(count, pieces.size(), [&](size_t begin, size_t end, size_t chunk) {
    Piece& piece = pieces[chunk];
    // A folded text is about as long as its text: room for the piece's
    // texts at once, so that its arena is not copied as it grows.
    size_t text_bytes = 0;
    for (size_t i = begin; i < end; ++i) text_bytes += data.text(static_cast<ds_row>(first + i), column_).size();
    piece.arena.reserve(WithRoomToGrow(text_bytes));
    piece.refs.reserve(end - begin);
    piece.heads.reserve(end - begin);
    std::string folded;
    for (size_t i = begin; i < end; ++i) {
      const ds_row row = static_cast<ds_row>(first + i);
      CellRef ref;
      if (data.is_null(row, column_)) {
        piece.refs.push_back(ref);
        piece.heads.push_back(kNullHead);
        continue;
      }
      FoldText(data.text(row, column_), folded);
      if (piece.arena.size() + folded.size() >= CellRef::kNull) throw std::length_error("folded texts exceed 4 GiB");
      ref.offset = static_cast<uint32_t>(piece.arena.size());
      ref.length = static_cast<uint32_t>(folded.size());
      piece.arena += folded;
      piece.refs.push_back(ref);
      piece.heads.push_back(Head(folded));
    }
  });

  // Join: each piece's texts, cells and heads follow those of the pieces
  // before it. Making the room can fail; copying into it cannot, and runs
  // on the pieces' threads again, as copying a million folded names on one
  // thread (and faulting their fresh pages in) took longer than folding them.
  std::vector<size_t> arena_at(pieces.size()), row_at(pieces.size());
  size_t bytes = 0, rows = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    arena_at[i] = arena_.size() + bytes;
    row_at[i] = refs_.size() + rows;
    bytes += pieces[i].arena.size();
    rows += pieces[i].refs.size();
  }
  if (bytes > CellRef::kNull - 1 - arena_.size()) throw std::length_error("folded texts exceed 4 GiB");
  arena_.reserve(WithRoomToGrow(arena_.size() + bytes));
  refs_.reserve(WithRoomToGrow(refs_.size() + count));
  heads_.reserve(WithRoomToGrow(heads_.size() + count));
  const size_t old_bytes = arena_.size(), old_rows = refs_.size();
  arena_.resize(old_bytes + bytes);
  refs_.resize(old_rows + count);
  heads_.resize(old_rows + count);
  try {
    RunPieces(count, pieces.size(), [&](size_t, size_t, size_t chunk) {
      Piece& p = pieces[chunk];
      std::copy(p.arena.begin(), p.arena.end(), arena_.begin() + static_cast<ptrdiff_t>(arena_at[chunk]));
      const uint32_t base = static_cast<uint32_t>(arena_at[chunk]);
      CellRef* out = refs_.data() + row_at[chunk];
      for (CellRef r : p.refs) {
        if (!r.is_null()) r.offset += base;
        *out++ = r;
      }
      std::copy(p.heads.begin(), p.heads.end(), heads_.begin() + static_cast<ptrdiff_t>(row_at[chunk]));
    });
  } catch (...) {
    // Only starting the threads can fail here; nothing was published yet.
    arena_.resize(old_bytes);
    refs_.resize(old_rows);
    heads_.resize(old_rows);
    throw;
  }
}

}  // namespace ds
