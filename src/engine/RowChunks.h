// Finding the chunk that holds a row, for lists of rows kept in chunks of
// consecutive rows (TableData, FoldedColumn): a list read or worked out in
// pieces on several threads takes each piece over as a chunk instead of
// copying it into one block. Rows are only appended, to the last chunk.
//
// The grid asks for a few rows anywhere, the filter and the writers for
// every row, so a lookup takes constant time: the chunk of every 4096th row
// is listed, and a row lies in that chunk or in one of the few after it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsengine.h"

namespace ds {

class RowChunks {
 public:
  // A row's place: its chunk, and its index among that chunk's rows.
  struct Place {
    size_t chunk;
    size_t row;
  };

  // The place of `row`. A chunk without rows shares its first row with the
  // chunk after it or lies past the last row, so it is never the answer for
  // a row that exists. REQUIRES: row < rows described.
  Place place_of(ds_row row) const {
    if (firsts_.size() == 1) return {0, row};
    size_t i = blocks_[row >> kBlockShift];
    while (i + 1 < firsts_.size() && firsts_[i + 1] <= row) ++i;
    return {i, row - firsts_[i]};
  }
  size_t count() const { return firsts_.size(); }
  ds_row first_row(size_t chunk) const { return firsts_[chunk]; }

  // Describes chunks that start at `firsts` (first rows that do not
  // decrease, the first 0) and hold `rows` rows in all. Strong guarantee.
  void describe(std::vector<ds_row> firsts, size_t rows) {
    std::vector<uint32_t> blocks;
    blocks.reserve(BlocksFor(rows));
    size_t i = 0;
    for (size_t b = 0; b < BlocksFor(rows); ++b) {
      const size_t row = b << kBlockShift;
      while (i + 1 < firsts.size() && firsts[i + 1] <= row) ++i;
      blocks.push_back(static_cast<uint32_t>(i));
    }
    firsts_.swap(firsts);
    blocks_.swap(blocks);
  }
  // Makes room so that grown_to(rows) cannot fail. Strong guarantee.
  void make_room(size_t rows) {
    const size_t need = BlocksFor(rows);
    if (need > blocks_.capacity()) blocks_.reserve(std::max(need, blocks_.capacity() * 2));
  }
  // The last chunk grew, the chunks holding `rows` rows in all now.
  // REQUIRES: make_room(rows) made the room.
  void grown_to(size_t rows) {
    while (blocks_.size() < BlocksFor(rows)) blocks_.push_back(static_cast<uint32_t>(firsts_.size() - 1));
  }
  // One chunk without rows, where there were chunks before.
  void clear_to_one() {
    firsts_.resize(1);  // within the room there is
    firsts_[0] = 0;
    blocks_.clear();
  }
  // No chunks.
  void clear() {
    firsts_.clear();
    blocks_.clear();
  }

 private:
  static constexpr unsigned kBlockShift = 12;
  static size_t BlocksFor(size_t rows) { return (rows + (size_t{1} << kBlockShift) - 1) >> kBlockShift; }

  std::vector<ds_row> firsts_;    // the first row of each chunk
  std::vector<uint32_t> blocks_;  // the chunk holding row b << kBlockShift
};

}  // namespace ds
