#include "Parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include "StartThreads.h"
#include "UsableCpus.h"

namespace ds {
namespace {

// More threads stop paying off beyond this for the memory-bound work here,
// and the process should not take over a large machine for one table.
constexpr size_t kMaxThreads = 8;
// For work the user waits for. Every thread that allocates gets a heap of
// its own from the allocator, reserving 64 MiB of address space each.
constexpr size_t kMaxUrgentThreads = 16;

std::atomic<CpuCounter> cpu_counter{&cpus::UsableCpus};

}  // namespace

CpuCounter SetCpuCounter(CpuCounter counter) {
  return cpu_counter.exchange(counter ? counter : &cpus::UsableCpus);
}

namespace {

size_t PiecesUpTo(size_t count, size_t min_piece, size_t max_threads) {
  if (count == 0) return 0;
  const size_t hw = std::max<size_t>(1, cpu_counter.load()());
  const size_t by_size = std::max<size_t>(1, count / std::max<size_t>(1, min_piece));
  return std::min({hw, max_threads, by_size});
}

}  // namespace

size_t PieceCount(size_t count, size_t min_piece) { return PiecesUpTo(count, min_piece, kMaxThreads); }

size_t UrgentPieceCount(size_t count, size_t min_piece) {
  return PiecesUpTo(count, min_piece, kMaxUrgentThreads);
}

size_t RunPieces(size_t count, size_t pieces, const PieceWork& work) {
  pieces = std::min(pieces, count);
  if (pieces <= 1) {
    if (count > 0) work(0, count, 0);
    return pieces;
  }
  std::vector<std::exception_ptr> errors(pieces);
  const auto run = [&](size_t chunk) {
    const size_t begin = count * chunk / pieces;
    const size_t end = count * (chunk + 1) / pieces;
    try {
      work(begin, end, chunk);
    } catch (...) {
      errors[chunk] = std::current_exception();
    }
  };
  // A piece whose thread cannot be had runs here, after the first.
  std::vector<std::thread> threads;
  const size_t started = 1 + cpus::StartThreads(threads, pieces - 1, [&run](size_t i) { run(i + 1); });
  run(0);
  for (size_t chunk = started; chunk < pieces; ++chunk) run(chunk);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
  return pieces;
}

}  // namespace ds
