// Bulk folding splits the rows into pieces; a piece writes into its own
// arena, and the pieces are joined in row order.
#include "FoldedColumn.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "Fold.h"
#include "Parallel.h"

namespace ds {
namespace {

constexpr size_t kMinPiece = 16384;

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
  const size_t count = data.row_count() - covered();
  if (count == 0) return;
  Bulk bulk(*this, data, PieceCount(count, kMinPiece));
  RunPieces(bulk.pieces(), bulk.pieces(), [&](size_t begin, size_t end, size_t) {
    for (size_t piece = begin; piece < end; ++piece) bulk.fold(piece);
  });
  bulk.finish();
}

FoldedColumn::Bulk::Bulk(FoldedColumn& column, const TableData& data, size_t pieces)
    : column_(column),
      data_(data),
      first_(column.covered()),
      count_(data.row_count() - first_),
      piece_count_(std::min(std::max<size_t>(pieces, 1), std::max<size_t>(count_, 1))),
      pieces_(piece_count_) {}

void FoldedColumn::Bulk::fold(size_t index) {
  Piece& piece = pieces_[index];
  const int column = column_.column_;
  const size_t from = first_ + begin(index), to = first_ + end(index);
  // A folded text is about as long as its text: room for the piece's
  // texts at once, so that its arena is not copied as it grows.
  size_t text_bytes = 0;
  for (size_t row = from; row < to; ++row) text_bytes += data_.text(static_cast<ds_row>(row), column).size();
  piece.arena.reserve(WithRoomToGrow(text_bytes));
  piece.refs.reserve(to - from);
  piece.heads.reserve(to - from);
  std::string folded;
  for (size_t r = from; r < to; ++r) {
    const ds_row row = static_cast<ds_row>(r);
    CellRef ref;
    if (data_.is_null(row, column)) {
      piece.refs.push_back(ref);
      piece.heads.push_back(kNullHead);
      continue;
    }
    FoldText(data_.text(row, column), folded);
    if (piece.arena.size() + folded.size() >= CellRef::kNull) throw std::length_error("folded texts exceed 4 GiB");
    ref.offset = static_cast<uint32_t>(piece.arena.size());
    ref.length = static_cast<uint32_t>(folded.size());
    piece.arena += folded;
    piece.refs.push_back(ref);
    piece.heads.push_back(Head(folded));
  }
}

void FoldedColumn::Bulk::finish() {
  // Join: each piece's texts, cells and heads follow those of the pieces
  // before it. Making the room can fail; copying into it cannot, and runs
  // on several threads, as copying a million folded names on one thread
  // (and faulting their fresh pages in) took longer than folding them.
  UninitialisedVector<char>& arena = column_.arena_;
  UninitialisedVector<CellRef>& refs = column_.refs_;
  UninitialisedVector<uint64_t>& heads = column_.heads_;
  std::vector<size_t> arena_at(pieces_.size()), row_at(pieces_.size());
  size_t bytes = 0, rows = 0;
  for (size_t i = 0; i < pieces_.size(); ++i) {
    arena_at[i] = arena.size() + bytes;
    row_at[i] = refs.size() + rows;
    bytes += pieces_[i].arena.size();
    rows += pieces_[i].refs.size();
  }
  if (bytes > CellRef::kNull - 1 - arena.size()) throw std::length_error("folded texts exceed 4 GiB");
  arena.reserve(WithRoomToGrow(arena.size() + bytes));
  refs.reserve(WithRoomToGrow(refs.size() + count_));
  heads.reserve(WithRoomToGrow(heads.size() + count_));
  const size_t old_bytes = arena.size(), old_rows = refs.size();
  arena.resize(old_bytes + bytes);
  refs.resize(old_rows + count_);
  heads.resize(old_rows + count_);
  try {
    RunPieces(pieces_.size(), PieceCount(count_, kMinPiece), [&](size_t begin, size_t end, size_t) {
      for (size_t i = begin; i < end; ++i) {
        Piece& p = pieces_[i];
        std::copy(p.arena.begin(), p.arena.end(), arena.begin() + static_cast<ptrdiff_t>(arena_at[i]));
        const uint32_t base = static_cast<uint32_t>(arena_at[i]);
        CellRef* out = refs.data() + row_at[i];
        for (CellRef r : p.refs) {
          if (!r.is_null()) r.offset += base;
          *out++ = r;
        }
        std::copy(p.heads.begin(), p.heads.end(), heads.begin() + static_cast<ptrdiff_t>(row_at[i]));
      }
    });
  } catch (...) {
    // Only starting the threads can fail here; nothing was published yet.
    arena.resize(old_bytes);
    refs.resize(old_rows);
    heads.resize(old_rows);
    throw;
  }
  std::vector<Piece>().swap(pieces_);
}

}  // namespace ds
