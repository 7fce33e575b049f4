// Bulk folding splits the rows into pieces, one thread each; a piece folds
// its rows into texts of its own and writes their heads into place, and
// its texts become a chunk of the column.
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
  if (chunks_.empty()) {
    index_.describe({static_cast<ds_row>(covered())}, covered());
    chunks_.emplace_back();
  }
  PackedTexts& last = chunks_.back();
  if (bytes > PackedTexts::kMaxBytes - last.text_bytes()) throw std::length_error("folded texts exceed 4 GiB");
  last.make_room(1, bytes);
  index_.make_room(covered() + 1);
  Grow(heads_, heads_.size() + 1);
}

void FoldedColumn::append(bool is_null, std::string_view folded) {
  PackedTexts& last = chunks_.back();
  if (is_null) last.append_null();
  else last.append(folded);
  heads_.push_back(is_null ? kNullHead : static_cast<uint32_t>(Head(folded)));
  index_.grown_to(covered());
}

void FoldedColumn::blank(ds_row row) {
  const RowChunks::Place at = index_.place_of(row);
  chunks_[at.chunk].blank(at.row);
  heads_[row] = kNullHead;
}

void FoldedColumn::extend(const TableData& data) {
  const size_t first = covered();
  const size_t count = data.row_count() - first;
  if (count == 0) return;

  const size_t piece_count = PieceCount(count, kMinPiece);
  std::vector<PackedTexts> pieces(piece_count);
  std::vector<ds_row> piece_first(piece_count, 0);
  // Room for every head is made first; a piece's texts are its own.
  heads_.reserve(WithRoomToGrow(first + count));
  heads_.resize(first + count);
  try {
    RunPieces(count, piece_count, [&](size_t begin, size_t end, size_t chunk) {
      PackedTexts& piece = pieces[chunk];
      piece_first[chunk] = static_cast<ds_row>(first + begin);
      // A folded text is about as long as its text: room for the piece's
      // texts at once, so that its arena is not copied as it grows.
      size_t text_bytes = 0;
      for (size_t i = begin; i < end; ++i) text_bytes += data.text(static_cast<ds_row>(first + i), column_).size();
      piece.reserve(end - begin, WithRoomToGrow(text_bytes));
      std::string folded;
      for (size_t i = begin; i < end; ++i) {
        const ds_row row = static_cast<ds_row>(first + i);
        if (data.is_null(row, column_)) {
          piece.append_null();
          heads_[row] = kNullHead;
          continue;
        }
        FoldText(data.text(row, column_), folded);
        if (folded.size() > PackedTexts::kMaxBytes - piece.text_bytes())
          throw std::length_error("folded texts exceed 4 GiB");
        piece.make_room(1, folded.size());
        piece.append(folded);
        heads_[row] = static_cast<uint32_t>(Head(folded));
      }
    });

    // The chunks as they will be: those that hold rows, then the pieces
    // that do. A last chunk without rows (room made for an append that
    // failed) would only hold that room.
    size_t kept = chunks_.size();
    if (kept > 0 && index_.first_row(kept - 1) == first) --kept;
    std::vector<ds_row> firsts;
    for (size_t i = 0; i < kept; ++i) firsts.push_back(index_.first_row(i));
    size_t taken = 0;
    for (size_t i = 0; i < piece_count; ++i)
      if (pieces[i].size() > 0) firsts.push_back(piece_first[i]), ++taken;
    RowChunks index;
    index.describe(firsts, first + count);
    chunks_.reserve(kept + taken);

    chunks_.resize(kept);
    for (PackedTexts& piece : pieces)
      if (piece.size() > 0) chunks_.push_back(std::move(piece));
    index_ = std::move(index);
  } catch (...) {
    heads_.resize(first);
    throw;
  }
}

}  // namespace ds
