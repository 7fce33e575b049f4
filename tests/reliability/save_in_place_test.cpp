// The save in place (a file with a second hard link; a folder that takes no
// new file, as another user), killed at random moments and run out of room:
// after every kill, once the next start has looked at the file, it must hold
// the whole register from before a save or from after it, never a cut or a
// mix; on a full disk the save must fail before anything is lost, with the
// session's register kept in the state folder. Each case runs 100 times and
// prints how often the next start had to put the file back from its journal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

#include "LoadedRegister.h"
#include "Packets.h"
#include "Process.h"
#include "TestFiles.h"

namespace cadastro::test {
namespace {

const char* const kFile = "cadastro.xml";
constexpr int kRuns = 100;

// How a case makes the save go in place.
enum class InPlace { kHardLink, kFolderTakesNoNewFile };

struct Place {
  const char* what;
  InPlace how;
};
const Place kPlaces[] = {{"a file with a second hard link", InPlace::kHardLink},
                         {"a folder that takes no new file", InPlace::kFolderTakesNoNewFile}};

// Sets the folder up so that a save of `folder`/cadastro.xml goes in place.
void MakeInPlace(const std::string& folder, InPlace how) {
  if (how == InPlace::kHardLink) {
    ASSERT_EQ(link((folder + "/" + kFile).c_str(), (folder + "/second-name").c_str()), 0);
  } else {
    ASSERT_EQ(chmod((folder + "/" + kFile).c_str(), 0666), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);  // the folder belongs to root
  }
}

ProcessOptions Options(const std::string& folder, InPlace how, const std::string& state) {
  ProcessOptions o;
  o.folder = folder;
  o.unprivileged = how == InPlace::kFolderTakesNoNewFile;
  o.env = {"XDG_STATE_HOME=" + state};
  return o;
}

std::string Skip(InPlace how) {
  return how == InPlace::kFolderTakesNoNewFile ? UnprivilegedRunProblem(TABLE_DRIVER) : "";
}

TEST(SaveInPlaceKilled, TheNextStartFindsTheOldOrTheNewCompleteRegister) {
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(place.what);
    if (const std::string problem = Skip(place.how); !problem.empty()) {
      std::printf("%s: skipped (%s)\n", place.what, problem.c_str());
      continue;
    }
    TempDir dir, state;
    ProcessOptions setup;
    setup.folder = dir.path();
    // Enough rows that a save takes a while, so kills land inside writes.
    ASSERT_EQ(RunProcess({TABLE_DRIVER, kFile, "append", "Base", "3000"}, setup).exitStatus, 0);
    std::vector<std::string> expected = Load(ReadFile(dir / kFile)).names;
    ASSERT_EQ(expected.size(), 3004u);
    MakeInPlace(dir.path(), place.how);
    const ProcessOptions o = Options(dir.path(), place.how, state.path());

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(5, 150);
    int damagedAfterKill = 0, damaged = 0;
    for (int run = 0; run < kRuns; ++run) {
      const std::string prefix = "K" + std::to_string(run);
      ASSERT_EQ(StartAndKillAfter({TABLE_DRIVER, kFile, "loop", prefix}, o, std::chrono::milliseconds(delay(random))), "");

      if (!Load(ReadFile(dir / kFile)).error.empty()) ++damagedAfterKill;
      // The next start: it puts a cut-short save back from its journal.
      const ProcessResult next = RunProcess({TABLE_DRIVER, kFile, "open"}, o);
      const Loaded now = Load(ReadFile(dir / kFile));
      // Everything from before, then this run's rows "K<n> 1", "K<n> 2", ...
      bool whole = next.exitStatus == 0 && now.error.empty() && now.names.size() >= expected.size() &&
                   std::equal(expected.begin(), expected.end(), now.names.begin());
      for (size_t i = expected.size(); whole && i < now.names.size(); ++i)
        whole = now.names[i] == prefix + " " + std::to_string(i - expected.size() + 1);
      if (!whole) {
        ++damaged;
        ADD_FAILURE() << "run " << run << ": " << next.Describe() << now.error;
        break;
      }
      if (place.how == InPlace::kHardLink) {
        ASSERT_EQ(ReadFile(dir / "second-name"), ReadFile(dir / kFile)) << "the names parted";
      }
      expected = now.names;
    }
    EXPECT_EQ(damaged, 0);
    // Nothing but the register (and its second name) stays; no journal.
    EXPECT_EQ(dir.Listing(), place.how == InPlace::kHardLink ? "cadastro.xml\nsecond-name\n" : "cadastro.xml\n");
    EXPECT_EQ(Listing(state / "cadastro"), "");
    std::printf(
        "%s: %d kills, %d left the file unreadable until the next start put it back, "
        "%d damaged registers after the next start\n",
        place.what, kRuns, damagedAfterKill, damaged);
    chmod(dir.path().c_str(), 0777);
  }
}

// A tmpfs small enough to be filled, mounted in a scratch folder.
class SmallFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    mountPoint_ = dir_ / "small";
    ASSERT_EQ(mkdir(mountPoint_.c_str(), 0777), 0);
    if (mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, "size=512k,mode=0777") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << "); the full-disk case is not run";
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) umount2(mountPoint_.c_str(), MNT_DETACH);
  }

  // Fills the file system up to `free` bytes of room, with one file.
  void LeaveRoom(const std::string& filler, long free) {
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::vector<char> block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    struct statvfs fs {};
    ASSERT_EQ(fstatvfs(fd, &fs), 0);
    const off_t size = lseek(fd, 0, SEEK_END);
    ASSERT_EQ(ftruncate(fd, std::max<off_t>(0, size - free)), 0);
    close(fd);
  }

  TempDir dir_;
  std::string mountPoint_;
  bool mounted_ = false;
};

TEST_F(SmallFileSystem, AFullDiskFailsTheSaveInPlaceBeforeAnythingIsLost) {
  // The register as the save finds it, and as it would leave it, made on the
  // ordinary disk.
  TempDir elsewhere;
  ProcessOptions made;
  made.folder = elsewhere.path();
  ASSERT_EQ(RunProcess({TABLE_DRIVER, kFile, "append", "Linha", "400"}, made).exitStatus, 0);
  const std::vector<uint8_t> old = ReadFile(elsewhere / kFile);
  // Rows enough that the longer file needs room of its own on the disk.
  const std::vector<std::string> save = {TABLE_DRIVER, kFile, "append", "Nova", "60"};
  ASSERT_EQ(RunProcess(save, made).exitStatus, 0);
  const std::vector<uint8_t> saved = ReadFile(elsewhere / kFile);

  const std::string folder = mountPoint_ + "/data";
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(place.what);
    if (const std::string problem = Skip(place.how); !problem.empty()) {
      std::printf("%s: skipped (%s)\n", place.what, problem.c_str());
      continue;
    }
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // From no room at all to room for the journal and the longer file.
    std::uniform_int_distribution<long> room(0, static_cast<long>(old.size() + saved.size()) + 8192);
    int failed = 0, damaged = 0, lost = 0;
    for (int run = 0; run < kRuns; ++run) {
      ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
      WriteFile(folder + "/" + kFile, old);
      MakeInPlace(folder, place.how);
      // Every other run the state folder lies on the full disk too, so that
      // neither place for the journal has room.
      TempDir state;
      const std::string stateHome = run % 2 ? mountPoint_ + "/state" : state.path();
      if (run % 2) {
        ASSERT_EQ(mkdir(stateHome.c_str(), 0777), 0);
        ASSERT_EQ(chmod(stateHome.c_str(), 0777), 0);
      }
      LeaveRoom(mountPoint_ + "/filler", room(random));

      const ProcessResult r = RunProcess(save, Options(folder, place.how, stateHome));
      const std::vector<uint8_t> now = ReadFile(folder + "/" + kFile);
      if (r.exitStatus == 0) {
        if (now != saved) ++damaged;
      } else {
        ++failed;
        std::string copy;
        const std::string report = WithoutKeptCopy(r.out, copy);
        EXPECT_EQ(report.rfind("EWriteError: Cannot write file cadastro.xml: ", 0), 0u) << r.Describe();
        if (now != old) ++damaged;
        // The session is lost only when its copy had no room either.
        if (copy.empty() || ReadFile(copy) != saved) {
          if (run % 2 == 0) ADD_FAILURE() << "run " << run << ": no copy kept: " << r.out;
          ++lost;
        }
      }
      if (place.how == InPlace::kHardLink && ReadFile(folder + "/second-name") != now) ++damaged;
      EXPECT_EQ(Listing(folder), place.how == InPlace::kHardLink ? "cadastro.xml\nsecond-name\n" : "cadastro.xml\n")
          << "run " << run;
      EXPECT_EQ(Listing(stateHome + "/cadastro").find(".journal"), std::string::npos) << "run " << run;

      chmod(folder.c_str(), 0777);
      unlink((folder + "/" + kFile).c_str());
      unlink((folder + "/second-name").c_str());
      ASSERT_EQ(rmdir(folder.c_str()), 0);
      unlink((mountPoint_ + "/filler").c_str());
      if (run % 2) {
        const std::string kept = stateHome + "/cadastro";
        std::string names = Listing(kept);
        for (size_t at = 0, end; (end = names.find('\n', at)) != std::string::npos; at = end + 1)
          unlink((kept + "/" + names.substr(at, end - at)).c_str());
        rmdir(kept.c_str());
        rmdir(stateHome.c_str());
      }
    }
    EXPECT_EQ(damaged, 0);
    std::printf(
        "%s: %d saves on a full disk, %d failed, %d damaged registers, %d sessions without "
        "room for their copy either (the state folder on the full disk as well)\n",
        place.what, kRuns, failed, damaged, lost);
  }
}

}  // namespace
}  // namespace cadastro::test
