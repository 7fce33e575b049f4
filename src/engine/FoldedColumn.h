// The folded form (Fold.h) of every stored text of one column, for matching
// without regard to case. Computed once, when a filter that ignores case
// first names the column, and kept for the life of the loaded table: stored
// rows never change, and rows added later get theirs as they come.
//
// The folded texts are packed (PackedTexts.h) in chunks of consecutive rows,
// as the stored rows are: a bulk fold's pieces are taken over without a
// copy. Only what folding changes beyond ASCII capitals is kept: a text
// whose folded form is its own bytes, the letters A to Z made small, holds
// no copy (a null entry in its chunk under a head that is not kNullHead),
// and its folded form is made again from the stored text when asked for,
// which costs a pass over its bytes.
//
// Each row also gets a "head", its folded text's first 4 bytes with byte i
// at bits 8i (so the first k bytes are the low 8k bits), zero-padded; a null
// row holds kNullHead, which no UTF-8 text can produce. A prefix test reads
// the head alone, and the view keeps the heads in its order, so they are
// worked out here once instead of from each text on every new order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "PackedTexts.h"
#include "RowChunks.h"
#include "TableData.h"
#include "Uninitialised.h"

namespace ds {

class FoldedColumn {
 public:
  static constexpr uint32_t kNullHead = 0xFFFFFFFFu;

  explicit FoldedColumn(int column) : column_(column) {}

  int column() const { return column_; }
  // Rows [0, covered()) have their folded text.
  size_t covered() const { return heads_.size(); }

  // Folds rows [covered(), data.row_count()), on several threads for a large
  // table. Strong guarantee: on an exception nothing changed.
  void extend(const TableData& data);

  // The same fold cut into pieces that the caller runs as it likes: any
  // piece on any thread, distinct pieces at the same time, in any order;
  // finish() then adds them all to the column. A piece may also be folded
  // apart (fold_into) by several threads at once, one of whose results is
  // then placed. The column changes only in finish(), and `data` must stay
  // unchanged until then and until every fold_into() has returned.
  class Bulk {
   public:
    // One piece's folded texts and heads.
    struct Piece {
      PackedTexts texts;
      std::vector<uint32_t> heads;
    };
    Bulk(FoldedColumn& column, const TableData& data, size_t pieces);
    size_t pieces() const { return piece_count_; }
    // Rows in piece `piece`.
    size_t rows(size_t piece) const { return end(piece) - begin(piece); }
    // Folds piece `piece` into `out`, reading only the table.
    void fold_into(size_t piece, Piece& out) const;
    // Takes `made` as the result of piece `piece`. REQUIRES: none placed
    // for it yet; distinct pieces may be placed at the same time.
    void place(size_t piece, Piece&& made) { pieces_[piece] = std::move(made); }
    // fold_into() and place().
    void fold(size_t piece);
    // REQUIRES: every piece placed. Strong guarantee; the pieces' texts
    // become chunks of the column, their heads are copied into place, on
    // several threads for a large table.
    void finish();

   private:
    size_t begin(size_t piece) const { return count_ * piece / piece_count_; }
    size_t end(size_t piece) const { return count_ * (piece + 1) / piece_count_; }

    FoldedColumn& column_;
    const TableData& data_;
    int column_index_;
    size_t first_, count_;
    size_t piece_count_;
    std::vector<Piece> pieces_;
  };

  // The folded form of one text not yet stored.
  static void derive(std::string_view text, std::string& out);
  // Makes room so that append() of `bytes` bytes cannot fail.
  void reserve_one(size_t bytes);
  // Adds the next row, its stored text and the folded form of that.
  // REQUIRES: reserve_one() for it.
  void append(bool is_null, std::string_view text, std::string_view folded);
  // Makes `row` null, its folded text's bytes and its head overwritten, as
  // its stored texts are when a row is blanked. REQUIRES: row < covered().
  void blank(ds_row row);

  bool is_null(ds_row row) const { return heads_[row] == kNullHead; }
  // The folded text of `row`, one of `data`'s rows. A text kept without a
  // copy is folded into room of the calling thread's, valid until its next
  // call. REQUIRES: !is_null(row).
  std::string_view value(const TableData& data, ds_row row) const;
  uint32_t head(ds_row row) const { return heads_[row]; }

  // The first 8 bytes of `text`, byte i at bits 8i, zero-padded.
  static uint64_t Head(std::string_view text);
  // Whether `folded` is `text` with the letters A to Z made small, so that
  // no copy of it is kept.
  static bool IsLowered(std::string_view text, std::string_view folded);

 private:
  int column_;
  // Each chunk's folded texts, one a row; index_ says which rows each holds.
  std::vector<PackedTexts> chunks_;
  RowChunks index_;
  // Uninitialised on resize, as a bulk fold copies its pieces' heads into
  // the room it makes.
  UninitialisedVector<uint32_t> heads_;
};

}  // namespace ds
