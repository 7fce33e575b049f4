#include "Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace ds {
namespace {

TEST(ParallelTest, PiecesCoverEveryItemOnce) {
  struct Case {
    size_t count, pieces;
  };
  // More pieces than items, one piece, and splits that leave pieces of
  // unequal length; the number of pieces asked for is made whatever the
  // number of CPUs.
  const Case cases[] = {{0, 4}, {1, 4}, {3, 8}, {999, 1}, {999, 4}, {100000, 7}, {1000003, 8}};
  for (const Case& c : cases) {
    std::vector<std::atomic<int>> seen(c.count);
    std::vector<std::atomic<int>> chunks(c.pieces);
    const size_t pieces = RunPieces(c.count, c.pieces, [&](size_t begin, size_t end, size_t chunk) {
      ASSERT_LT(chunk, c.pieces);
      ++chunks[chunk];
      for (size_t i = begin; i < end; ++i) ++seen[i];
    });
    EXPECT_EQ(pieces, std::min(c.count, c.pieces)) << c.count;
    for (size_t k = 0; k < c.pieces; ++k) EXPECT_EQ(chunks[k].load(), k < pieces ? 1 : 0) << "chunk " << k;
    for (size_t i = 0; i < c.count; ++i) ASSERT_EQ(seen[i].load(), 1) << "item " << i << " of " << c.count;
  }
}

TEST(ParallelTest, AFailingPieceFailsTheCallOnlyAfterEveryOtherPieceEnded) {
  // The failing piece throws at once, while every other piece first waits
  // for that throw and only then finishes its work. The call must not return
  // before they have, whichever piece fails (the first runs on the calling
  // thread).
  constexpr size_t kPieces = 4, kCount = 4000;
  for (size_t failing = 0; failing < kPieces; ++failing) {
    std::atomic<bool> thrown{false};
    std::atomic<size_t> done{0};
    EXPECT_THROW(RunPieces(kCount, kPieces,
                           [&](size_t begin, size_t end, size_t chunk) {
                             if (chunk == failing) {
                               thrown = true;
                               throw std::runtime_error("piece failed");
                             }
                             while (!thrown) std::this_thread::yield();
                             for (size_t i = begin; i < end; ++i) ++done;
                           }),
                 std::runtime_error)
        << "piece " << failing;
    EXPECT_EQ(done.load(), kCount - kCount / kPieces) << "piece " << failing;
  }
}

}  // namespace
}  // namespace ds
