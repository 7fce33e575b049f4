#include "ParallelBlocks.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "StartThreads.h"
#include "UsableCpus.h"

namespace cadastro {
namespace {

// More threads than this gain nothing on the memory's bandwidth.
constexpr size_t kMostThreads = 8;

}  // namespace

size_t ForEachBlock(size_t size, size_t block, const std::function<void(size_t, size_t, size_t)>& work) {
  const size_t blocks = (size + block - 1) / block;
  std::atomic<size_t> next{0};
  const auto take = [&] {
    for (size_t i; (i = next.fetch_add(1)) < blocks;) work(i, i * block, std::min(size, (i + 1) * block));
  };
  // A thread is worth it for two blocks or more of its own. The helpers
  // that cannot be started leave their blocks to the threads there are.
  const size_t wanted = std::max<size_t>(1, std::min<size_t>({kMostThreads, cpus::UsableCpus(), blocks / 2}));
  std::vector<std::thread> helpers;
  const size_t started = cpus::StartThreads(helpers, wanted - 1, [&take](size_t) { take(); });
  take();
  for (std::thread& helper : helpers) helper.join();
  return 1 + started;
}

}  // namespace cadastro
