// Stored rows: chunks of packed cells, one status byte a row.
#include "TableData.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace ds {
namespace {

// Row ids are 32 bits and one value is kept back for "no row".
constexpr size_t kMaxRows = 0xFFFFFFFEu;

// Grows a container's capacity geometrically so that appending one row at a
// time stays amortised O(1) even though each append reserves first.
template <typename C>
void GrowFor(C& c, size_t extra) {
  const size_t need = c.size() + extra;
  if (need > c.capacity()) c.reserve(std::max(need, c.capacity() + c.capacity() / 2));
}

}  // namespace

ds_row TableData::append_row(const ds_value* values, unsigned status) {
  if (status_.size() >= kMaxRows) throw std::length_error("the table cannot hold more rows");
  const size_t ncols = columns.size();
  size_t bytes = 0;
  for (size_t c = 0; c < ncols; ++c)
    if (!values[c].is_null) bytes += values[c].length;
  // Every chunk's texts stay within what its 32-bit ends can say, as the
  // whole table's do.
  if (bytes > PackedTexts::kMaxBytes - text_bytes_) throw std::length_error("the table's text exceeds 4 GiB");

  // Everything that can fail happens before anything changes; a chunk made
  // here and left empty by a later failure holds no row.
  if (chunks_.empty()) start_first_chunk();
  PackedTexts& last = chunks_.back();
  last.make_room(ncols, bytes);
  index_.make_room(status_.size() + 1);
  GrowFor(status_, 1);

  for (size_t c = 0; c < ncols; ++c) {
    if (values[c].is_null) last.append_null();
    else last.append(std::string_view(values[c].text, values[c].length));
  }
  status_.push_back(static_cast<uint8_t>(status));
  index_.grown_to(status_.size());
  text_bytes_ += bytes;
  return static_cast<ds_row>(status_.size() - 1);
}

void TableData::append_parts(std::vector<TableData>& parts) {
  size_t rows = 0, bytes = 0;
  for (const TableData& p : parts) {
    rows += p.status_.size();
    bytes += p.text_bytes_;
  }
  if (rows > kMaxRows - status_.size()) throw std::length_error("the table cannot hold more rows");
  if (bytes > PackedTexts::kMaxBytes - text_bytes_) throw std::length_error("the table's text exceeds 4 GiB");
  if (rows == 0) return;

  // The chunks as they will be: those of this table that hold rows, then
  // each part's that do. A last chunk without rows (room reserved for a
  // read that went to the parts instead) would only hold that room.
  std::vector<ds_row> firsts;
  std::vector<std::pair<TableData*, size_t>> taken;  // part and chunk
  size_t kept = index_.count();
  if (kept > 0 && index_.first_row(kept - 1) == status_.size()) --kept;
  for (size_t i = 0; i < kept; ++i) firsts.push_back(index_.first_row(i));
  size_t row0 = status_.size();
  for (TableData& p : parts) {
    for (size_t i = 0; i < p.chunks_.size(); ++i) {
      const size_t end = i + 1 < p.chunks_.size() ? p.index_.first_row(i + 1) : p.status_.size();
      if (end == p.index_.first_row(i)) continue;
      firsts.push_back(static_cast<ds_row>(row0 + p.index_.first_row(i)));
      taken.emplace_back(&p, i);
    }
    row0 += p.status_.size();
  }
  // Making the room and the new index is all that can fail.
  RowChunks index;
  index.describe(firsts, status_.size() + rows);
  chunks_.reserve(kept + taken.size());
  GrowFor(status_, rows);

  chunks_.resize(kept);
  // A part's room for text was reserved for its share of the file's bytes,
  // which its texts fill only in part.
  for (const auto& [part, chunk] : taken) {
    chunks_.push_back(std::move(part->chunks_[chunk]));
    chunks_.back().release_spare_room();
  }
  for (TableData& p : parts) {
    const size_t n = p.status_.size(), at = status_.size();
    status_.resize(at + n);
    if (n > 0) std::memcpy(status_.data() + at, p.status_.data(), n);
    text_bytes_ += p.text_bytes_;
    p.clear();
  }
  index_ = std::move(index);
}

void TableData::start_first_chunk() {
  index_.describe({0}, 0);
  chunks_.emplace_back();
}

void TableData::reserve(size_t rows, size_t text_bytes) {
  if (chunks_.empty()) start_first_chunk();
  chunks_.back().reserve(WithRoomToGrow(rows) * columns.size(), WithRoomToGrow(text_bytes));
  status_.reserve(status_.size() + WithRoomToGrow(rows));
}

void TableData::clear() {
  // Swapping with empty containers gives the memory back, which clear() alone
  // would not.
  std::vector<Column>().swap(columns);
  std::vector<Param>().swap(params);
  std::vector<LogEntry>().swap(log);
  std::vector<PackedTexts>().swap(chunks_);
  index_.clear();
  UninitialisedVector<uint8_t>().swap(status_);
  text_bytes_ = 0;
}

void TableData::clear_rows() {
  // The room is reserved in the last chunk.
  if (chunks_.size() > 1) chunks_.erase(chunks_.begin(), chunks_.end() - 1);
  if (!chunks_.empty()) {
    chunks_.back().clear();
    index_.clear_to_one();
  }
  status_.clear();
  text_bytes_ = 0;
}

}  // namespace ds
