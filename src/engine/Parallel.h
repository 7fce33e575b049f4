// Splitting one-off bulk work (folding a column, computing its sort keys)
// over a few threads. Small inputs run on the calling thread.
#pragma once

#include <cstddef>
#include <functional>

namespace ds {

// Calls work(begin, end, chunk) for consecutive pieces of [0, count) that
// together cover it, chunk running from 0 to the returned number of pieces
// minus one. Pieces run at the same time on separate threads; the call
// returns when all are done. An exception thrown by a piece is rethrown here
// (the first one, after every piece has ended). `min_piece` is the smallest
// piece worth a thread of its own.
size_t ForEachPiece(size_t count, size_t min_piece,
                    const std::function<void(size_t begin, size_t end, size_t chunk)>& work);

// How many pieces ForEachPiece would make for `count` items.
size_t PieceCount(size_t count, size_t min_piece);

}  // namespace ds
