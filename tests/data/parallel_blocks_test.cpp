// The pass over a large buffer in blocks shared out among threads: every
// block worked on once, on no more threads than the CPUs the process may run
// on, and done all the same when no thread can be started.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ParallelBlocks.h"
#include "ThreadLimits.h"

namespace cadastro {
namespace {

// "" when every block of `size` bytes in blocks of `block` was worked on
// once with its own bounds, otherwise what went wrong.
std::string PassOver(size_t size, size_t block, size_t* threads_used = nullptr) {
  const size_t blocks = (size + block - 1) / block;
  std::vector<int> seen(blocks);
  std::string wrong;
  std::mutex mutex;
  const size_t threads = ForEachBlock(size, block, [&](size_t index, size_t begin, size_t end) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (index >= blocks || begin != index * block || end != std::min(size, begin + block)) {
      wrong += "block " + std::to_string(index) + " [" + std::to_string(begin) + ", " + std::to_string(end) + "); ";
      return;
    }
    ++seen[index];
  });
  for (size_t i = 0; i < blocks; ++i)
    if (seen[i] != 1) wrong += "block " + std::to_string(i) + " seen " + std::to_string(seen[i]) + " times; ";
  if (threads_used) *threads_used = threads;
  return wrong;
}

TEST(ForEachBlock, EveryBlockIsWorkedOnOnce) {
  const struct Case {
    size_t size, block;
  } cases[] = {{0, 4}, {1, 4}, {4, 4}, {10, 4}, {(size_t{1} << 20) + 1, 4096}, {size_t{1} << 24, size_t{1} << 20}};
  for (const Case& c : cases) EXPECT_EQ(PassOver(c.size, c.block), "") << c.size << " in blocks of " << c.block;
}

TEST(ForEachBlock, RunsOnNoMoreThreadsThanTheCpusItMayRunOn) {
  for (const size_t cpus : {size_t{1}, size_t{2}}) {
    const test::OnlyCpus only(cpus);
    if (!only.set()) {
      EXPECT_GT(cpus, 1u) << "a thread may always be confined to one of its CPUs";
      continue;
    }
    std::set<std::thread::id> workers;
    std::mutex mutex;
    const size_t threads = ForEachBlock(size_t{64} << 10, 1024, [&](size_t, size_t, size_t) {
      {
        const std::lock_guard<std::mutex> lock(mutex);
        workers.insert(std::this_thread::get_id());
      }
      std::this_thread::yield();  // gives every thread started a turn
    });
    EXPECT_EQ(threads, cpus);
    EXPECT_LE(workers.size(), cpus);
  }
}

// Ends the process with 0 and nothing on standard error when a pass over a
// buffer of many blocks is done whole although no thread can be started.
[[noreturn]] void PassWithoutThreads() {
  if (!test::NoMoreThreads()) {
    std::fprintf(stderr, "no limit on threads can be set here\n");
    _exit(2);
  }
  size_t threads = 0;
  std::string wrong = PassOver(size_t{1} << 24, size_t{1} << 16, &threads);
  if (threads != 1) wrong += "ran on " + std::to_string(threads) + " threads";
  std::fprintf(stderr, "%s", wrong.c_str());
  _exit(wrong.empty() ? 0 : 1);
}

TEST(ForEachBlock, WithoutThreadsToBeHadTheCallingThreadWorksOnEveryBlock) {
  // In a child process of its own, as the limit cannot be lifted again.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(PassWithoutThreads(), testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace cadastro
