// The stored content of one engine table: column descriptions, table
// parameters, every stored row with its status, and the change log. This is
// what a packet holds and what the packet readers and writers exchange with the
// rest of the engine; the view, the filter and the ordering are built over it
// elsewhere (Table).
//
// The rows are kept in chunks, each a run of consecutive rows whose cells are
// packed texts (PackedTexts.h): a cell is 4 bytes and a bit beside its text.
// A table read in pieces on several threads takes each piece's rows over as
// chunks of its own, without copying them; rows appended later go into the
// last chunk. Most tables have one chunk, a large file read in parallel one
// per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "PackedTexts.h"
#include "RowChunks.h"
#include "Uninitialised.h"
#include "dsengine.h"

namespace ds {

struct Column {
  std::string name;
  int type = DS_TYPE_STRING;
  int width = 0;            // characters
  unsigned attributes = 0;  // DS_ATTR_*
};

// An optional table parameter such as DISABLE_EDITS. `value` keeps the
// packet's text of the value; `is_true_boolean` says whether it is a boolean
// that is true.
struct Param {
  std::string name;
  std::string value;
  bool is_true_boolean = false;
};

// The capacity to give a list or arena built whole from `n` items: an
// eighth more, so that the first changes after a large table was loaded (or
// a column derived from it) append in place instead of copying everything
// to grow. Room never written costs address space, not memory.
inline size_t WithRoomToGrow(size_t n) { return n + n / 8 + 64; }

struct LogEntry {
  int kind = DS_LOG_INSERT;  // DS_LOG_*
  ds_row row = 0;
  ds_row replaced = 0;
};

class TableData {
 public:
  std::vector<Column> columns;
  std::vector<Param> params;
  std::vector<LogEntry> log;

  size_t row_count() const { return status_.size(); }
  int column_count() const { return static_cast<int>(columns.size()); }

  // REQUIRES: row < row_count(), column < column_count().
  bool is_null(ds_row row, int column) const {
    const RowChunks::Place at = index_.place_of(row);
    return chunks_[at.chunk].is_null(cell_in(at, column));
  }
  std::string_view text(ds_row row, int column) const {
    const RowChunks::Place at = index_.place_of(row);
    return chunks_[at.chunk].text(cell_in(at, column));
  }
  // One stored row's cells, its chunk found once for reading them all (the
  // writers read every cell of every row). Valid until the table changes.
  class RowCells {
   public:
    // REQUIRES: column < column_count().
    bool is_null(int column) const { return cells_->is_null(first_ + static_cast<size_t>(column)); }
    std::string_view text(int column) const { return cells_->text(first_ + static_cast<size_t>(column)); }

   private:
    friend class TableData;
    RowCells(const PackedTexts* cells, size_t first) : cells_(cells), first_(first) {}
    const PackedTexts* cells_;
    size_t first_;
  };
  // REQUIRES: row < row_count().
  RowCells cells(ds_row row) const {
    const RowChunks::Place at = index_.place_of(row);
    return RowCells(&chunks_[at.chunk], cell_in(at, 0));
  }
  unsigned status(ds_row row) const { return status_[row]; }
  void set_status(ds_row row, unsigned status) { status_[row] = static_cast<uint8_t>(status); }
  bool visible(ds_row row) const {
    return (status_[row] & (DS_ROW_DELETED | DS_ROW_REPLACED)) == 0;
  }

  // Appends a stored row. `values` holds column_count() entries, already
  // normalised (see NormaliseText) and valid UTF-8. Returns the new row's id.
  // Strong guarantee; throws std::length_error past the row or text limits.
  // REQUIRES: columns are in place.
  ds_row append_row(const ds_value* values, unsigned status);
  // Makes every cell of `row` null and overwrites their texts in memory
  // (BlankRow.cpp). REQUIRES: row < row_count().
  void blank_row(ds_row row);

  // Appends every stored row of the parts (same columns), in order: each
  // part's chunks become chunks of this table, taken over without a copy,
  // and the parts are left empty. Strong guarantee; throws
  // std::length_error past the row or text limits.
  // REQUIRES: every part has column_count() columns.
  void append_parts(std::vector<TableData>& parts);

  // Reserves room for `rows` more rows and `text_bytes` more bytes of text.
  void reserve(size_t rows, size_t text_bytes);

  // Forgets everything.
  void clear();
  // Forgets the rows only, keeping the room reserved for them.
  void clear_rows();

  // Bytes of text held (for memory accounting).
  size_t text_bytes() const { return text_bytes_; }

 private:
  // Makes the one chunk of a table that had none. Strong guarantee.
  void start_first_chunk();
  size_t cell_in(RowChunks::Place at, int column) const {
    return at.row * columns.size() + static_cast<size_t>(column);
  }

  // Each chunk's cells, row by row; index_ says which rows each holds.
  std::vector<PackedTexts> chunks_;
  RowChunks index_;
  // Statuses are kept for the whole table in one list: the view and the log
  // checks read every row's, and a join copies a byte a row.
  UninitialisedVector<uint8_t> status_;
  size_t text_bytes_ = 0;
};

}  // namespace ds
