// The folded form (Fold.h) of every stored text of one column, for matching
// without regard to case. Computed once, when a filter that ignores case
// first names the column, and kept for the life of the loaded table: stored
// rows never change, and rows added later get theirs as they come.
//
// Each row also gets a "head", its folded text's first 8 bytes with byte i
// at bits 8i (so the first k bytes are the low 8k bits), zero-padded; a null
// row holds kNullHead, which no UTF-8 text can produce. A prefix test reads
// the head alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "TableData.h"
#include "Uninitialised.h"

namespace ds {

class FoldedColumn {
 public:
  static constexpr uint64_t kNullHead = ~uint64_t{0};

  explicit FoldedColumn(int column) : column_(column) {}

  int column() const { return column_; }
  // Rows [0, covered()) have their folded text.
  size_t covered() const { return refs_.size(); }

  // Folds rows [covered(), data.row_count()), on several threads for a large
  // table. Strong guarantee: on an exception nothing changed.
  void extend(const TableData& data);

  // The same fold cut into pieces that the caller runs as it likes: any
  // piece on any thread, distinct pieces at the same time, in any order,
  // each once; finish() then adds them all to the column. The column
  // changes only in finish(), and `data` must stay unchanged until then.
  class Bulk {
   public:
    Bulk(FoldedColumn& column, const TableData& data, size_t pieces);
    size_t pieces() const { return piece_count_; }
    // Rows in piece `piece`.
    size_t rows(size_t piece) const { return end(piece) - begin(piece); }
    void fold(size_t piece);
    // REQUIRES: every piece folded. Strong guarantee; once it succeeded the
    // pieces' memory is given back.
    void finish();

   private:
    struct Piece {
      std::string arena;
      std::vector<CellRef> refs;
      std::vector<uint64_t> heads;
    };
    size_t begin(size_t piece) const { return count_ * piece / piece_count_; }
    size_t end(size_t piece) const { return count_ * (piece + 1) / piece_count_; }

    FoldedColumn& column_;
    const TableData& data_;
    size_t first_, count_;
    size_t piece_count_;
    std::vector<Piece> pieces_;
  };

  // The folded form of one text not yet stored.
  static void derive(std::string_view text, std::string& out);
  // Makes room so that append() of `bytes` bytes cannot fail.
  void reserve_one(size_t bytes);
  // Adds the next row's folded text. REQUIRES: reserve_one() for it.
  void append(bool is_null, std::string_view folded);

  bool is_null(ds_row row) const { return refs_[row].is_null(); }
  std::string_view value(ds_row row) const {
    const CellRef& r = refs_[row];
    if (r.is_null()) return {};
    return std::string_view(arena_.data() + r.offset, r.length);
  }
  uint64_t head(ds_row row) const { return heads_[row]; }

  // The first 8 bytes of `text`, byte i at bits 8i, zero-padded.
  static uint64_t Head(std::string_view text);

 private:
  int column_;
  // Uninitialised on resize, so that the pieces of a bulk fold are copied
  // into place by their own threads, which also fault the pages in.
  UninitialisedVector<char> arena_;
  UninitialisedVector<CellRef> refs_;
  UninitialisedVector<uint64_t> heads_;
};

}  // namespace ds
