// Stored rows: one text arena, 8-byte cells, one status byte a row.
#include "TableData.h"

#include <algorithm>
#include <stdexcept>

#include "Parallel.h"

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
      arena_.insert(arena_.end(), values[c].text, values[c].text + values[c].length);
    }
    cells_.push_back(ref);
  }
  status_.push_back(static_cast<uint8_t>(status));
  return static_cast<ds_row>(status_.size() - 1);
}

void TableData::append_parts(std::vector<TableData>& parts) {
  size_t rows = 0, bytes = 0, cells = 0;
  for (const TableData& p : parts) {
    rows += p.status_.size();
    bytes += p.arena_.size();
    cells += p.cells_.size();
  }
  if (rows > 0xFFFFFFFEu - status_.size()) throw std::length_error("the table cannot hold more rows");
  if (bytes > CellRef::kNull - 1 - arena_.size()) throw std::length_error("the table's text exceeds 4 GiB");
  const size_t row0 = status_.size(), byte0 = arena_.size(), cell0 = cells_.size();
  try {
    GrowFor(arena_, bytes);
    GrowFor(cells_, cells);
    GrowFor(status_, rows);
    arena_.resize(byte0 + bytes);
    cells_.resize(cell0 + cells);
    status_.resize(row0 + rows);
  } catch (...) {
    arena_.resize(byte0);
    cells_.resize(cell0);
    status_.resize(row0);
    throw;
  }
  std::vector<size_t> byte_at(parts.size()), cell_at(parts.size()), row_at(parts.size());
  for (size_t i = 0, b = byte0, k = cell0, r = row0; i < parts.size(); ++i) {
    byte_at[i] = b, cell_at[i] = k, row_at[i] = r;
    b += parts[i].arena_.size(), k += parts[i].cells_.size(), r += parts[i].status_.size();
  }
  // Copying cannot fail; RunPieces runs a part here when no thread is to be
  // had.
  RunPieces(parts.size(), parts.size(), [&](size_t first, size_t last, size_t) {
    for (size_t i = first; i < last; ++i) {
      TableData& p = parts[i];
      std::copy(p.arena_.begin(), p.arena_.end(), arena_.begin() + static_cast<ptrdiff_t>(byte_at[i]));
      const uint32_t base = static_cast<uint32_t>(byte_at[i]);
      CellRef* out = cells_.data() + cell_at[i];
      for (CellRef ref : p.cells_) {
        if (!ref.is_null()) ref.offset += base;
        *out++ = ref;
      }
      std::copy(p.status_.begin(), p.status_.end(), status_.begin() + static_cast<ptrdiff_t>(row_at[i]));
      p.clear();
    }
  });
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
  UninitialisedVector<char>().swap(arena_);
  std::vector<CellRef>().swap(cells_);
  UninitialisedVector<uint8_t>().swap(status_);
}

}  // namespace ds
