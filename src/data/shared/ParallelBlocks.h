// ParallelBlocks: one pass over a large buffer in fixed-size blocks, shared
// out among a few threads, as the reading of a large data file makes (its
// hash, its search for a NUL byte).
#pragma once

#include <cstddef>
#include <functional>

namespace cadastro {

// Calls work(index, begin, end) once for each block [begin, end) of
// `block` bytes (the last one shorter) of [0, size), on up to eight
// threads, the calling one included, and no more than the CPUs the process
// may run on (taskset, a container's CPU set); returns when all are done,
// with the number of threads that did the work. Blocks are handed out in
// order, so a block's work can skip what an earlier one made needless.
// `work` must not throw.
size_t ForEachBlock(size_t size, size_t block, const std::function<void(size_t index, size_t begin, size_t end)>& work);

}  // namespace cadastro
