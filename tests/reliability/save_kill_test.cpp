// A kill -9 at random moments while the table saves again and again: at
// every moment the data file must hold one complete table, the one before a
// save or the one after it, never a mix, a cut or nothing. A driver appends
// one row per save; after each kill the file is loaded and must hold every
// row it held before, plus the rows of the saves that completed, in order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <sstream>

#include "LoadedRegister.h"
#include "Packets.h"
#include "Process.h"
#include "TestFiles.h"

namespace cadastro::test {
namespace {

const char* const kFile = "cadastro.xml";
constexpr int kKills = 25;

TEST(SaveKilled, TheFileIsAlwaysTheOldOrTheNewCompleteTable) {
  TempDir dir;
  ProcessOptions o;
  o.folder = dir.path();
  // Enough rows that a save takes a while, so kills land inside writes.
  ASSERT_EQ(RunProcess({TABLE_DRIVER, kFile, "append", "Base", "3000"}, o).exitStatus, 0);
  const Loaded base = Load(ReadFile(dir / kFile));
  ASSERT_EQ(base.error, "");

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay(1, 600);

  std::vector<std::string> expected = base.names;  // what the file held last time
  int cut = 0;
  for (int kill_no = 0; kill_no < kKills; ++kill_no) {
    const std::string prefix = "K" + std::to_string(kill_no);
    ASSERT_EQ(StartAndKillAfter({TABLE_DRIVER, kFile, "loop", prefix}, o, std::chrono::milliseconds(delay(random))), "");

    const std::vector<uint8_t> bytes = ReadFile(dir / kFile);
    ASSERT_FALSE(bytes.empty()) << "kill " << kill_no << " left an empty file";
    const Loaded now = Load(bytes);
    ASSERT_EQ(now.error, "") << "kill " << kill_no << " left a file that does not load";
    // Everything from before, then this run's rows "K<n> 1", "K<n> 2", ...
    ASSERT_GE(now.names.size(), expected.size());
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), now.names.begin()))
        << "kill " << kill_no << " lost rows";
    for (size_t i = expected.size(); i < now.names.size(); ++i)
      ASSERT_EQ(now.names[i], prefix + " " + std::to_string(i - expected.size() + 1));
    expected = now.names;

    // A save the kill cut short may leave its temporary file behind; it is
    // never taken for the data file. Removed here, so each is counted once.
    std::istringstream names(dir.Listing());
    for (std::string name; std::getline(names, name);) {
      if (name == kFile) continue;
      ++cut;
      unlink((dir / name).c_str());
    }
  }
  std::printf("%d kills, %zu rows saved by the killed runs, %d saves cut short\n", kKills,
              expected.size() - base.names.size(), cut);
}

}  // namespace
}  // namespace cadastro::test
