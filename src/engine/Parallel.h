// Splitting one-off bulk work (folding a column, computing its sort keys)
// over a few threads. Small inputs run on the calling thread.
#pragma once

#include <cstddef>
#include <functional>

namespace ds {

using PieceWork = std::function<void(size_t begin, size_t end, size_t chunk)>;

// Calls work(begin, end, chunk) for `pieces` consecutive pieces of [0, count)
// (at most `count`) that together cover it, chunk running from 0 to the
// returned number of pieces minus one. The pieces run at the same time, the
// first on the calling thread and each other one on a thread of its own
// (on the calling thread too when no thread can be had); the call returns
// when every piece has ended. An exception thrown by a piece is rethrown
// here, the first piece's first, once every piece has ended.
size_t RunPieces(size_t count, size_t pieces, const PieceWork& work);

// How many pieces are worth making for `count` items, `min_piece` being the
// smallest piece worth a thread of its own: at most one per CPU the process
// may run on, and at most eight. The CPUs can change from one call to the
// next (taskset from outside, a container's CPU set), so a split asks once
// and hands that count to RunPieces and to whatever it sizes by it.
size_t PieceCount(size_t count, size_t min_piece);
// The same with up to 16 CPUs, for work that the user is waiting for.
size_t UrgentPieceCount(size_t count, size_t min_piece);

// Where PieceCount learns how many CPUs the process may run on: the
// system's answer unless a test puts another counter in (nullptr puts the
// system's back). Returns the counter that was in force.
using CpuCounter = size_t (*)();
CpuCounter SetCpuCounter(CpuCounter counter);

}  // namespace ds
