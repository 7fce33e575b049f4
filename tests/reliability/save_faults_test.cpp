// Saving the data file while the system fails underneath: a write that fails
// in the last bytes, at the first byte or halfway, a failed fsync, close or
// rename, a new file that cannot be created, a full file system, a file-size
// limit. The real client table saves in a process of its own; the faults
// come from the preloaded faultshim library, a small tmpfs or RLIMIT_FSIZE.
// Each failure must be reported, and the previous file must stay whole with
// no temporary file left beside it.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "Packets.h"
#include "Process.h"
#include "TestFiles.h"

namespace cadastro::test {
namespace {

const char* const kFile = "cadastro.xml";

std::string Contents(const std::string& path) { return ToString(ReadFile(path)); }

// The user's state folder of the saving programs, which keeps the session's
// register when a save fails.
const TempDir& StateHome() {
  static const TempDir state;
  return state;
}

ProcessResult Save(const std::string& folder, const std::string& name, std::vector<std::string> env = {},
                   int count = 1) {
  ProcessOptions o;
  o.folder = folder;
  o.env = std::move(env);
  o.env.push_back("XDG_STATE_HOME=" + StateHome().path());
  return RunProcess({TABLE_DRIVER, kFile, "append", name, std::to_string(count)}, o);
}

// The report without the sentence naming the copy that the failed save kept,
// once the copy is seen to hold the session's new row.
std::string WithoutKeptCopyOf(const std::string& report, const std::string& row) {
  std::string copy;
  const std::string head = WithoutKeptCopy(report, copy);
  EXPECT_EQ(copy.rfind(StateHome() / "cadastro/cadastro-", 0), 0u) << report;
  if (!copy.empty()) {
    EXPECT_NE(ToString(ReadFile(copy)).find(row), std::string::npos);
  }
  return head;
}

class SaveUnderFault : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Save(dir_.path(), "Old").exitStatus, 0);
    old_ = Contents(dir_ / kFile);
    // The size of the file the next save writes, found by one save that
    // succeeds in another folder.
    TempDir probe;
    WriteFile(probe / kFile, old_);
    ASSERT_EQ(Save(probe.path(), "Nova").exitStatus, 0);
    newSize_ = static_cast<long>(Contents(probe / kFile).size());
  }

  std::vector<std::string> ShimEnv(std::vector<std::string> faults) const {
    faults.push_back("LD_PRELOAD=" FAULTSHIM);
    faults.push_back("FAULTSHIM_MATCH=" + std::string(kFile));
    faults.push_back("FAULTSHIM_LOG=" + log_.path() + "/faults");
    faults.push_back(AsanOptionsForPreload());
    return faults;
  }
  std::string Faults() const { return Exists(log_ / "faults") ? Contents(log_ / "faults") : ""; }

  TempDir dir_, log_;
  std::string old_;
  long newSize_ = 0;
};

std::string Reason(int error) { return std::strerror(error); }

// The names in a folder, sorted, one a line.
std::string Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) out += n + "\n";
  return out;
}

TEST_F(SaveUnderFault, EachFailedStepIsReportedAndThePreviousFileStaysWhole) {
  struct Case {
    const char* what;
    std::vector<std::string> faults;
    std::string report;  // what the program prints
    const char* fault;   // what the shim logged
  };
  const std::string cannotWrite = "EWriteError: Cannot write file cadastro.xml: ";
  const std::vector<Case> cases = {
      {"the last bytes cannot be written", {"FAULTSHIM_WRITE_BUDGET=" + std::to_string(newSize_ - 3)},
       cannotWrite + Reason(ENOSPC), "write"},
      {"the very last byte cannot be written", {"FAULTSHIM_WRITE_BUDGET=" + std::to_string(newSize_ - 1)},
       cannotWrite + Reason(ENOSPC), "write"},
      {"nothing can be written", {"FAULTSHIM_WRITE_BUDGET=0"}, cannotWrite + Reason(ENOSPC), "write"},
      {"an I/O error halfway",
       {"FAULTSHIM_WRITE_BUDGET=" + std::to_string(newSize_ / 2), "FAULTSHIM_WRITE_ERRNO=" + std::to_string(EIO)},
       cannotWrite + Reason(EIO), "write"},
      {"fsync fails", {"FAULTSHIM_FSYNC_ERRNO=" + std::to_string(EIO)}, cannotWrite + Reason(EIO), "fsync"},
      {"close fails", {"FAULTSHIM_CLOSE_ERRNO=" + std::to_string(EIO)}, cannotWrite + Reason(EIO), "close"},
      {"rename fails", {"FAULTSHIM_RENAME_ERRNO=" + std::to_string(EIO)}, cannotWrite + Reason(EIO), "rename"},
      // Not for want of permission: writing in place could fail halfway too.
      {"no new file on a full disk", {"FAULTSHIM_CREATE_ERRNO=" + std::to_string(ENOSPC)},
       "EFCreateError: Cannot create file cadastro.xml", "create"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink((log_ / "faults").c_str());
    const ProcessResult r = Save(dir_.path(), "Nova", ShimEnv(c.faults));
    EXPECT_EQ(r.exitStatus, 1) << r.Describe();
    EXPECT_EQ(WithoutKeptCopyOf(r.out, "Nova"), c.report + "\n");
    EXPECT_NE(Faults().find(c.fault), std::string::npos) << "the fault was not injected: " << Faults();
    EXPECT_EQ(Contents(dir_ / kFile), old_);
    EXPECT_EQ(dir_.Listing(), "cadastro.xml\n");
  }
  // With the faults gone, the same save goes through.
  ASSERT_EQ(Save(dir_.path(), "Nova").exitStatus, 0);
  EXPECT_NE(Contents(dir_ / kFile).find("Nova"), std::string::npos);
}

TEST_F(SaveUnderFault, WhenNoNewFileCanBeCreatedTheFileIsWrittenInPlace) {
  const ino_t inode = StatOf(dir_ / kFile).st_ino;
  const ProcessResult r = Save(dir_.path(), "Nova", ShimEnv({"FAULTSHIM_CREATE_ERRNO=" + std::to_string(EACCES)}));
  EXPECT_EQ(r.exitStatus, 0) << r.Describe();
  EXPECT_NE(Faults().find("create"), std::string::npos) << "the fault was not injected: " << Faults();
  const std::string now = Contents(dir_ / kFile);
  EXPECT_EQ(static_cast<long>(now.size()), newSize_);
  EXPECT_NE(now.find("Nova"), std::string::npos);
  EXPECT_EQ(StatOf(dir_ / kFile).st_ino, inode);
  EXPECT_EQ(dir_.Listing(), "cadastro.xml\n");
}

TEST_F(SaveUnderFault, AFailedSyncOfTheFolderIsReportedWithTheNewFileComplete) {
  // Once renamed, the new file is in place; only its durability is in doubt,
  // and that is reported as a failed save.
  const ProcessResult r = Save(dir_.path(), "Nova", ShimEnv({"FAULTSHIM_DIRSYNC_ERRNO=" + std::to_string(EIO)}));
  EXPECT_EQ(r.exitStatus, 1) << r.Describe();
  EXPECT_EQ(WithoutKeptCopyOf(r.out, "Nova"), "EWriteError: Cannot write file cadastro.xml: " + Reason(EIO) + "\n");
  EXPECT_NE(Faults().find("dirsync"), std::string::npos);
  const std::string now = Contents(dir_ / kFile);
  EXPECT_EQ(static_cast<long>(now.size()), newSize_);
  EXPECT_NE(now.find("Nova"), std::string::npos);
  EXPECT_EQ(dir_.Listing(), "cadastro.xml\n");
}

TEST_F(SaveUnderFault, AFileSizeLimitWithSigxfszIgnoredFailsTheWrite) {
  ProcessOptions o;
  o.folder = dir_.path();
  o.fileSizeLimit = static_cast<long long>(old_.size());
  o.ignoreSigxfsz = true;
  o.env.push_back("XDG_STATE_HOME=" + StateHome().path());
  const ProcessResult r = RunProcess({TABLE_DRIVER, kFile, "append", "Nova"}, o);
  EXPECT_EQ(r.exitStatus, 1) << r.Describe();
  // The limit holds for the copy in the state folder too: none is named.
  EXPECT_EQ(r.out, "EWriteError: Cannot write file cadastro.xml: " + Reason(EFBIG) + "\n");
  EXPECT_EQ(Contents(dir_ / kFile), old_);
  EXPECT_EQ(dir_.Listing(), "cadastro.xml\n");
}

// A tmpfs of 64 KiB that holds the old file but not the old and the new one.
class SaveOnFullFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    mountPoint_ = dir_ / "small";
    ASSERT_EQ(mkdir(mountPoint_.c_str(), 0777), 0);
    if (mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, "size=64k,mode=0777") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << "); the full-disk case is not run";
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) umount2(mountPoint_.c_str(), MNT_DETACH);
  }
  TempDir dir_;
  std::string mountPoint_;
  bool mounted_ = false;
};

TEST_F(SaveOnFullFileSystem, ANewFileThatDoesNotFitIsReportedAndTheOldOneKept) {
  // A file that takes more than half of the file system: room for one copy,
  // not for two. It is made on the ordinary disk and copied over.
  TempDir elsewhere;
  std::string old;
  while (old.size() < 36u * 1024) {
    const ProcessResult more = Save(elsewhere.path(), "Linha", {}, 50);
    ASSERT_EQ(more.exitStatus, 0) << more.Describe();
    old = Contents(elsewhere / kFile);
  }
  ASSERT_LT(old.size(), 56u * 1024) << "the table is too large for the file system";
  WriteFile(mountPoint_ + "/" + kFile, old);

  const ProcessResult r = Save(mountPoint_, "Nova");
  EXPECT_EQ(r.exitStatus, 1) << r.Describe();
  EXPECT_EQ(WithoutKeptCopyOf(r.out, "Nova"), "EWriteError: Cannot write file cadastro.xml: " + Reason(ENOSPC) + "\n");
  EXPECT_EQ(Contents(mountPoint_ + "/" + kFile), old);
  EXPECT_EQ(Names(mountPoint_), "cadastro.xml\n");
}

}  // namespace
}  // namespace cadastro::test
