#include "Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace ds {
namespace {

TEST(ParallelTest, PiecesCoverEveryItemOnce) {
  for (size_t count : {size_t{0}, size_t{1}, size_t{999}, size_t{100000}, size_t{1000003}}) {
    std::vector<std::atomic<int>> seen(count);
    std::atomic<size_t> calls{0};
    const size_t pieces = ForEachPiece(count, 1000, [&](size_t begin, size_t end, size_t chunk) {
      EXPECT_LT(chunk, PieceCount(count, 1000));
      for (size_t i = begin; i < end; ++i) ++seen[i];
      ++calls;
    });
    EXPECT_EQ(pieces, calls.load()) << count;
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i].load(), 1) << "item " << i << " of " << count;
  }
}

TEST(ParallelTest, AFailingPieceFailsTheCallAfterAllEnded) {
  std::atomic<size_t> done{0};
  EXPECT_THROW(ForEachPiece(200000, 1000,
                            [&](size_t begin, size_t end, size_t chunk) {
                              if (chunk == 1) throw std::runtime_error("piece failed");
                              done += end - begin;
                            }),
               std::runtime_error);
  const size_t pieces = PieceCount(200000, 1000);
  if (pieces > 1) {
    EXPECT_GT(done.load(), 0u);  // the other pieces ran to their end
  }
}

}  // namespace
}  // namespace ds
