#include "Parallel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Packet.h"
#include "TableData.h"
#include "ThreadLimits.h"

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

TEST(ParallelTest, TheWorkSplitsByTheCpusTheThreadMayRunOn) {
  // As taskset or a container's CPU set leaves the process: the bulk work
  // and the work the user waits for both split by what is left.
  for (const size_t cpus : {size_t{1}, size_t{2}}) {
    const test::OnlyCpus only(cpus);
    if (!only.set()) {
      EXPECT_GT(cpus, 1u) << "a thread may always be confined to one of its CPUs";
      continue;
    }
    EXPECT_EQ(PieceCount(size_t{1} << 20, 1), cpus);
    EXPECT_EQ(UrgentPieceCount(size_t{1} << 20, 1), cpus);
  }
}

// A table large enough for its XML to be rendered in batches, the next one
// on another thread while the last one goes to the receiver.
TableData ManyRows() {
  TableData t;
  t.columns = {{"Nome", DS_TYPE_STRING, 20, 0}};
  for (uint32_t i = 0; i < 150000; ++i) {
    const std::string name = "Cliente " + std::to_string(i);
    const ds_value v[1] = {{name.data(), name.size(), 0}};
    t.append_row(v, 0);
  }
  return t;
}

std::string RenderedInPieces(const TableData& t, Status& status) {
  std::string out;
  status = RenderPacketInPieces(t, DS_FORM_XML, [&out](std::string_view piece) {
    out.append(piece);
    return true;
  });
  return out;
}

// What the work comes to in a process that can start no thread: ends it
// with 0 and nothing on standard error when every piece ran once and the
// rendering is `expected`.
[[noreturn]] void WorkWithoutThreads(const TableData& table, const std::string& expected) {
  if (!test::NoMoreThreads()) {
    std::fprintf(stderr, "no limit on threads can be set here\n");
    _exit(2);
  }
  std::string failures;
  constexpr size_t kCount = 1000, kPieces = 4;
  std::vector<int> seen(kCount);
  const size_t pieces = RunPieces(kCount, kPieces, [&](size_t begin, size_t end, size_t) {
    for (size_t i = begin; i < end; ++i) ++seen[i];
  });
  if (pieces != kPieces) failures += "not every piece was made; ";
  for (size_t i = 0; i < kCount; ++i)
    if (seen[i] != 1) failures += "item " + std::to_string(i) + " seen " + std::to_string(seen[i]) + " times; ";
  Status status;
  const std::string xml = RenderedInPieces(table, status);
  if (!status.ok()) {
    failures += "the rendering failed: " + status.message();
  } else if (xml != expected) {
    failures += "the rendering differs";
  }
  std::fprintf(stderr, "%s", failures.c_str());
  _exit(failures.empty() ? 0 : 1);
}

TEST(ParallelTest, WithoutThreadsToBeHadTheCallingThreadDoesAllTheWork) {
  const TableData table = ManyRows();
  Status rendered;
  const std::string expected = RenderedInPieces(table, rendered);
  ASSERT_TRUE(rendered.ok()) << rendered.message();
  // In a child process of its own, as the limit cannot be lifted again.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(WorkWithoutThreads(table, expected), testing::ExitedWithCode(0), "^$");
}

}  // namespace
}  // namespace ds
