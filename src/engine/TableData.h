// The stored content of one engine table: column descriptions, table
// parameters, every stored row with its status, and the change log. This is
// what a packet holds and what the packet readers and writers exchange with the
// rest of the engine; the view, the filter and the ordering are built over it
// elsewhere (Table).
//
// Texts live in one arena, a cell is 8 bytes, so a million rows of three short
// texts cost little more than their characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// One cell: where its text starts in the arena and how long it is, or null.
struct CellRef {
  static constexpr uint32_t kNull = 0xFFFFFFFFu;
  uint32_t offset = 0;
  uint32_t length = kNull;
  bool is_null() const { return length == kNull; }
};

class TableData {
 public:
  std::vector<Column> columns;
  std::vector<Param> params;
  std::vector<LogEntry> log;

  size_t row_count() const { return status_.size(); }
  int column_count() const { return static_cast<int>(columns.size()); }

  // REQUIRES: row < row_count(), column < column_count().
  bool is_null(ds_row row, int column) const { return cell(row, column).is_null(); }
  std::string_view text(ds_row row, int column) const {
    const CellRef& c = cell(row, column);
    if (c.is_null()) return {};
    // An empty text still points somewhere: the arena itself may have no
    // storage yet, and the callers copy from what they are given.
    if (c.length == 0) return std::string_view(kEmptyText);
    return std::string_view(arena_.data() + c.offset, c.length);
  }
  unsigned status(ds_row row) const { return status_[row]; }
  void set_status(ds_row row, unsigned status) { status_[row] = static_cast<uint8_t>(status); }
  bool visible(ds_row row) const {
    return (status_[row] & (DS_ROW_DELETED | DS_ROW_REPLACED)) == 0;
  }

  // Appends a stored row. `values` holds column_count() entries, already
  // normalised (see NormaliseText) and valid UTF-8. Returns the new row's id.
  // REQUIRES: columns are in place.
  ds_row append_row(const ds_value* values, unsigned status);
  // Makes every cell of `row` null (BlankRow.cpp). REQUIRES: row < row_count().
  void blank_row(ds_row row);

  // Appends every stored row of the parts (same columns), in order, each
  // part copied on a thread of its own and then let go: a table read in
  // pieces is joined without a row at a time. Strong guarantee.
  // REQUIRES: every part has column_count() columns.
  void append_parts(std::vector<TableData>& parts);

  // Reserves room for `rows` rows and `text_bytes` bytes of text.
  void reserve(size_t rows, size_t text_bytes);

  // Forgets everything.
  void clear();
  // Forgets the rows only, keeping the room reserved for them.
  void clear_rows() {
    arena_.clear();
    cells_.clear();
    status_.clear();
  }

  // Bytes of text held (for memory accounting).
  size_t text_bytes() const { return arena_.size(); }

 private:
  static constexpr const char* kEmptyText = "";

  const CellRef& cell(ds_row row, int column) const {
    return cells_[static_cast<size_t>(row) * columns.size() + static_cast<size_t>(column)];
  }

  // Uninitialised on resize, so that parts joined in parallel are copied
  // into place by their own threads, which also fault the pages in.
  UninitialisedVector<char> arena_;
  std::vector<CellRef> cells_;
  UninitialisedVector<uint8_t> status_;
};

}  // namespace ds
