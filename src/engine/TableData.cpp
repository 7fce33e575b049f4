// Stored rows: one text arena, 8-byte cells, one status byte a row.
#include "TableData.h"

#include <algorithm>
#include <stdexcept>

namespace ds {
namespace {

// Grows a container's capacity geometrically so that appending one row at a
// time stays amortised O(1) even though each append reserves first.
template <typename C>
void GrowFor(C& c, size_t extra) {
  const size_t need = c.size() + extra;
  if (need > c.capacity()) c.reserve(std::max(need, c.capacity() + c.capacity() / 2));
}

}  // namespace

ds_row TableData::append_row(const ds_value* values, unsigned status) {
  // Row ids are 32 bits and one value is kept back for "no row".
  if (status_.size() >= 0xFFFFFFFEu) throw std::length_error("the table cannot hold more rows");
  const size_t ncols = columns.size();
  size_t bytes = 0;
  for (size_t c = 0; c < ncols; ++c)
    if (!values[c].is_null) bytes += values[c].length;
  // Offsets and lengths are 32 bits; the arena never reaches 4 GiB.
  if (bytes > CellRef::kNull - 1 - arena_.size())
    throw std::length_error("the table's text exceeds 4 GiB");

  // Everything that can fail happens before anything changes.
  GrowFor(cells_, ncols);
  GrowFor(status_, 1);
  if (arena_.size() + bytes > arena_.capacity())
    arena_.reserve(std::max(arena_.size() + bytes, arena_.capacity() + arena_.capacity() / 2));

  for (size_t c = 0; c < ncols; ++c) {
    CellRef ref;
    if (!values[c].is_null) {
      ref.offset = static_cast<uint32_t>(arena_.size());
      ref.length = static_cast<uint32_t>(values[c].length);
      arena_.append(values[c].text, values[c].length);
    }
    cells_.push_back(ref);
  }
  status_.push_back(static_cast<uint8_t>(status));
  return static_cast<ds_row>(status_.size() - 1);
}

void TableData::append_rows(const TableData& from) {
  if (from.status_.size() > 0xFFFFFFFEu - status_.size()) throw std::length_error("the table cannot hold more rows");
  if (from.arena_.size() > CellRef::kNull - 1 - arena_.size())
    throw std::length_error("the table's text exceeds 4 GiB");
  const uint32_t base = static_cast<uint32_t>(arena_.size());
  GrowFor(cells_, from.cells_.size());
  GrowFor(status_, from.status_.size());
  if (arena_.size() + from.arena_.size() > arena_.capacity())
    arena_.reserve(std::max(arena_.size() + from.arena_.size(), arena_.capacity() + arena_.capacity() / 2));
  arena_.append(from.arena_);
  for (CellRef ref : from.cells_) {
    if (!ref.is_null()) ref.offset += base;
    cells_.push_back(ref);
  }
  status_.insert(status_.end(), from.status_.begin(), from.status_.end());
}

void TableData::reserve(size_t rows, size_t text_bytes) {
  cells_.reserve(WithRoomToGrow(rows) * columns.size());
  status_.reserve(WithRoomToGrow(rows));
  arena_.reserve(WithRoomToGrow(text_bytes));
}

void TableData::clear() {
  // Swapping with empty containers gives the memory back, which clear() alone
  // would not.
  std::vector<Column>().swap(columns);
  std::vector<Param>().swap(params);
  std::vector<LogEntry>().swap(log);
  std::string().swap(arena_);
  std::vector<CellRef>().swap(cells_);
  std::vector<uint8_t>().swap(status_);
}

}  // namespace ds
