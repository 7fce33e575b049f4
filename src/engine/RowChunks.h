// Finding the chunk that holds a row, for lists of rows kept in chunks of
// consecutive rows (TableData, FoldedColumn): a list read or worked out in
// pieces on several threads takes each piece over as a chunk instead of
// copying it into one block. Most lists have one chunk, a large one a chunk
// per thread, so a lookup is a test or a few steps of a binary search.
#pragma once

#include <cstddef>
#include <vector>

#include "dsengine.h"

namespace ds {

// The last chunk whose `first_row` is at or before `row`. A chunk without
// rows shares its first row with the chunk after it or lies past the last
// row, so it is never the answer for a row that exists.
// REQUIRES: chunks is not empty, chunks[0].first_row == 0, first rows do not
// decrease, and `row` exists.
template <typename Chunk>
const Chunk& ChunkHolding(const std::vector<Chunk>& chunks, ds_row row) {
  if (chunks.size() == 1) return chunks.front();
  const Chunk& last = chunks.back();
  if (row >= last.first_row) return last;
  size_t lo = 0, hi = chunks.size() - 1;  // chunks[lo] starts at or before row, chunks[hi] after it
  while (hi - lo > 1) {
    const size_t mid = lo + (hi - lo) / 2;
    (chunks[mid].first_row <= row ? lo : hi) = mid;
  }
  return chunks[lo];
}

}  // namespace ds
