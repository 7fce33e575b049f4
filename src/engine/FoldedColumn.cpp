// Bulk folding splits the rows into pieces; a piece folds its rows into
// texts and heads of its own, its texts become a chunk of the column, and
// its heads are copied into place.
#include "FoldedColumn.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "Fold.h"
#include "Parallel.h"

namespace ds {
namespace {

constexpr size_t kMinPiece = 16384;
// Heads worth a thread of their own to copy: a few hundred microseconds.
constexpr size_t kMinHeadCopy = 1 << 20;

template <typename V>
void Grow(V& v, size_t need) {
  if (need > v.capacity()) v.reserve(std::max(need, v.capacity() + v.capacity() / 2));
}

char SmallLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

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

bool FoldedColumn::IsLowered(std::string_view text, std::string_view folded) {
  if (text.size() != folded.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (folded[i] != SmallLetter(text[i])) return false;
  return true;
}

std::string_view FoldedColumn::value(const TableData& data, ds_row row) const {
  const RowChunks::Place at = index_.place_of(row);
  const PackedTexts& chunk = chunks_[at.chunk];
  if (!chunk.is_null(at.row)) return chunk.text(at.row);
  thread_local std::string lowered;
  const std::string_view text = data.text(row, column_);
  lowered.resize(text.size());
  std::transform(text.begin(), text.end(), lowered.begin(), SmallLetter);
  return lowered;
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

void FoldedColumn::append(bool is_null, std::string_view text, std::string_view folded) {
  PackedTexts& last = chunks_.back();
  if (is_null || IsLowered(text, folded)) last.append_null();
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
      column_index_(column.column_),
      first_(column.covered()),
      count_(data.row_count() - first_),
      piece_count_(std::min(std::max<size_t>(pieces, 1), std::max<size_t>(count_, 1))),
      pieces_(piece_count_) {}

void FoldedColumn::Bulk::fold(size_t index) {
  Piece piece;
  fold_into(index, piece);
  place(index, std::move(piece));
}

void FoldedColumn::Bulk::fold_into(size_t index, Piece& piece) const {
  const int column = column_index_;
  const size_t from = first_ + begin(index), to = first_ + end(index);
  // A folded text is about as long as its text, and an ASCII text keeps no
  // copy: room for the piece's other texts at once, so that its arena is
  // not copied as it grows.
  size_t text_bytes = 0;
  for (size_t row = from; row < to; ++row) {
    const std::string_view text = data_.text(static_cast<ds_row>(row), column);
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
      text_bytes += text.size();
  }
  piece.texts.reserve(to - from, WithRoomToGrow(text_bytes));
  piece.heads.reserve(to - from);
  std::string folded;
  for (size_t r = from; r < to; ++r) {
    const ds_row row = static_cast<ds_row>(r);
    if (data_.is_null(row, column)) {
      piece.texts.append_null();
      piece.heads.push_back(kNullHead);
      continue;
    }
    const std::string_view text = data_.text(row, column);
    FoldText(text, folded);
    piece.heads.push_back(static_cast<uint32_t>(Head(folded)));
    if (IsLowered(text, folded)) {
      piece.texts.append_null();
      continue;
    }
    if (folded.size() > PackedTexts::kMaxBytes - piece.texts.text_bytes())
      throw std::length_error("folded texts exceed 4 GiB");
    piece.texts.make_room(1, folded.size());
    piece.texts.append(folded);
  }
}

void FoldedColumn::Bulk::finish() {
  // The chunks as they will be: those that hold rows, then the pieces that
  // do. A last chunk without rows (room made for an append that failed)
  // would only hold that room.
  std::vector<PackedTexts>& chunks = column_.chunks_;
  size_t kept = chunks.size();
  if (kept > 0 && column_.index_.first_row(kept - 1) == first_) --kept;
  std::vector<ds_row> firsts;
  for (size_t i = 0; i < kept; ++i) firsts.push_back(column_.index_.first_row(i));
  size_t taken = 0;
  for (size_t i = 0; i < pieces_.size(); ++i)
    if (pieces_[i].texts.size() > 0) firsts.push_back(static_cast<ds_row>(first_ + begin(i))), ++taken;
  // Making the room, the new index and the heads is all that can fail.
  RowChunks index;
  index.describe(firsts, first_ + count_);
  chunks.reserve(kept + taken);
  UninitialisedVector<uint32_t> heads;
  heads.reserve(WithRoomToGrow(first_ + count_));
  heads.resize(first_ + count_);
  std::copy(column_.heads_.begin(), column_.heads_.end(), heads.begin());
  // Tens of megabytes for a large register, copied while a search waits.
  RunPieces(pieces_.size(), PieceCount(count_, kMinHeadCopy), [&](size_t from, size_t to, size_t) {
    for (size_t i = from; i < to; ++i)
      std::copy(pieces_[i].heads.begin(), pieces_[i].heads.end(), heads.begin() + static_cast<ptrdiff_t>(first_ + begin(i)));
  });

  column_.heads_.swap(heads);
  chunks.resize(kept);
  for (Piece& p : pieces_)
    if (p.texts.size() > 0) chunks.push_back(std::move(p.texts));
  column_.index_ = std::move(index);
  std::vector<Piece>().swap(pieces_);
}

}  // namespace ds
