#include "ParallelBlocks.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace cadastro {
namespace {

// More threads than this gain nothing on the memory's bandwidth.
constexpr size_t kMostThreads = 8;

}  // namespace

void ForEachBlock(size_t size, size_t block, const std::function<void(size_t, size_t, size_t)>& work) {
  const size_t blocks = (size + block - 1) / block;
  std::atomic<size_t> next{0};
  const auto take = [&] {
    for (size_t i; (i = next.fetch_add(1)) < blocks;) work(i, i * block, std::min(size, (i + 1) * block));
  };
  // A thread is worth it for two blocks or more of its own.
  const size_t wanted = std::min<size_t>({kMostThreads, std::max(1u, std::thread::hardware_concurrency()), blocks / 2});
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < wanted; ++t) {
    try {
      helpers.emplace_back(take);
    } catch (const std::system_error&) {
      break;  // the threads there are do the work
    }
  }
  take();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace cadastro
