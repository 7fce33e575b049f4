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
    chunks_.emplace_back();
    chunks_.back().first_row = static_cast<ds_row>(covered());
  }
  PackedTexts& last = chunks_.back().texts;
  if (bytes > PackedTexts::kMaxBytes - last.text_bytes()) throw std::length_error("folded texts exceed 4 GiB");
  last.make_room(1, bytes);
  Grow(heads_, heads_.size() + 1);
}

void FoldedColumn::append(bool is_null, std::string_view folded) {
  PackedTexts& last = chunks_.back().texts;
  if (is_null) last.append_null();
  else last.append(folded);
  heads_.push_back(is_null ? kNullHead : static_cast<uint32_t>(Head(folded)));
}

void FoldedColumn::extend(const TableData& data) {
  const size_t first = covered();
  const size_t count = data.row_count() - first;
  if (count == 0) return;

  const size_t piece_count = PieceCount(count, kMinPiece);
  std::vector<Chunk> pieces(piece_count);
  // Room for the pieces' chunks and every head is all the join needs, so
  // it is made first.
  chunks_.reserve(chunks_.size() + piece_count);
  heads_.reserve(WithRoomToGrow(first + count));
  heads_.resize(first + count);
  try {
    RunPieces(count, piece_count, [&](size_t begin, size_t end, size_t chunk) {
      Chunk& piece = pieces[chunk];
      piece.first_row = static_cast<ds_row>(first + begin);
      // A folded text is about as long as its text: room for the piece's
      // texts at once, so that its arena is not copied as it grows.
      size_t text_bytes = 0;
      for (size_t i = begin; i < end; ++i) text_bytes += data.text(static_cast<ds_row>(first + i), column_).size();
      piece.texts.reserve(end - begin, WithRoomToGrow(text_bytes));
      std::string folded;
      for (size_t i = begin; i < end; ++i) {
        const ds_row row = static_cast<ds_row>(first + i);
        if (data.is_null(row, column_)) {
          piece.texts.append_null();
          heads_[row] = kNullHead;
          continue;
        }
        FoldText(data.text(row, column_), folded);
        if (folded.size() > PackedTexts::kMaxBytes - piece.texts.text_bytes())
          throw std::length_error("folded texts exceed 4 GiB");
        piece.texts.make_room(1, folded.size());
        piece.texts.append(folded);
        heads_[row] = static_cast<uint32_t>(Head(folded));
      }
    });
  } catch (...) {
    heads_.resize(first);
    throw;
  }

  // A last chunk without rows (room made for an append that failed) would
  // only hold that room.
  if (!chunks_.empty() && chunks_.back().first_row == first && chunks_.back().texts.size() == 0) chunks_.pop_back();
  for (Chunk& piece : pieces)
    if (piece.texts.size() > 0) chunks_.push_back(std::move(piece));
}

}  // namespace ds
