// Saving where the file system says no: a read-only file, a file another user
// owns, a folder of the file's name, a folder without write permission, and
// a symbolic link, which must be kept while its target is replaced. The
// permission cases run as user 65534, since root passes every permission
// check; each must report "Cannot create file" and leave the file as it was,
// except a writable file in a folder that takes no new file: that one is
// written in place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>

#include "Packets.h"
#include "Process.h"
#include "TestFiles.h"

namespace cadastro::test {
namespace {

const char* const kFile = "cadastro.xml";

// `state`: the user's state folder, which holds the journal of a save in
// place and the copy of the register that a failed save keeps.
ProcessResult Save(const std::string& folder, bool unprivileged, const std::string& state = "") {
  ProcessOptions o;
  o.folder = folder;
  o.unprivileged = unprivileged;
  if (!state.empty()) o.env.push_back("XDG_STATE_HOME=" + state);
  return RunProcess({TABLE_DRIVER, kFile, "append", "Nova"}, o);
}

class SavePermissions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Save(dir_.path(), false).exitStatus, 0);
    old_ = ToString(ReadFile(dir_ / kFile));
  }
  TempDir dir_;
  std::string old_;
};

TEST_F(SavePermissions, AFileTheUserMayNotReplaceIsReportedAndKept) {
  const std::string problem = UnprivilegedRunProblem(TABLE_DRIVER);
  if (!problem.empty()) GTEST_SKIP() << problem;
  struct Case {
    const char* what;
    mode_t file, folder;  // the folder belongs to root
  };
  const Case cases[] = {
      {"a read-only file", 0444, 0777},
      {"a file of another user, readable only", 0644, 0777},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(chmod((dir_ / kFile).c_str(), c.file), 0);
    ASSERT_EQ(chmod(dir_.path().c_str(), c.folder), 0);
    TempDir state;
    const ProcessResult r = Save(dir_.path(), true, state.path());
    ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
    EXPECT_EQ(r.exitStatus, 1) << r.Describe();
    std::string copy;
    EXPECT_EQ(WithoutKeptCopy(r.out, copy), "EFCreateError: Cannot create file cadastro.xml\n");
    EXPECT_EQ(copy.rfind(state / "cadastro/cadastro-", 0), 0u) << r.out;
    EXPECT_EQ(ToString(ReadFile(dir_ / kFile)), old_);
    EXPECT_EQ(StatOf(dir_ / kFile).st_mode & 07777, c.file);
    EXPECT_EQ(dir_.Listing(), "cadastro.xml\n");
  }
}

TEST_F(SavePermissions, AFileTheUserMayWriteInAFolderWithoutWritePermissionIsWrittenInPlace) {
  const std::string problem = UnprivilegedRunProblem(TABLE_DRIVER);
  if (!problem.empty()) GTEST_SKIP() << problem;
  ASSERT_EQ(chmod((dir_ / kFile).c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0555), 0);
  TempDir state;
  const ProcessResult r = Save(dir_.path(), true, state.path());
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  EXPECT_EQ(r.exitStatus, 0) << r.Describe();
  const std::string now = ToString(ReadFile(dir_ / kFile));
  EXPECT_GT(now.size(), old_.size());
  EXPECT_EQ(now.substr(now.size() - 9), "</table>\n") << "the file was not written whole";
  EXPECT_EQ(StatOf(dir_ / kFile).st_mode & 07777, 0666u);
  EXPECT_EQ(dir_.Listing(), "cadastro.xml\n");
  EXPECT_EQ(Listing(state / "cadastro"), "") << "the journal was left behind";
}

TEST_F(SavePermissions, AFolderOfTheFilesNameIsReported) {
  TempDir other;
  ASSERT_EQ(mkdir((other / kFile).c_str(), 0777), 0);
  WriteFile(other / kFile + "/inside", std::string("kept"));
  for (bool unprivileged : {false, true}) {
    if (unprivileged && !UnprivilegedRunProblem(TABLE_DRIVER).empty()) continue;
    TempDir state;
    const ProcessResult r = Save(other.path(), unprivileged, state.path());
    EXPECT_EQ(r.exitStatus, 1) << r.Describe();
    // Nothing is lost: the session's register is kept in the state folder.
    std::string copy;
    EXPECT_EQ(WithoutKeptCopy(r.out, copy), "EFCreateError: Cannot create file cadastro.xml\n");
    EXPECT_EQ(copy.rfind(state / "cadastro/cadastro-", 0), 0u) << r.out;
    if (!copy.empty()) {
      EXPECT_NE(ToString(ReadFile(copy)).find("Nova"), std::string::npos);
    }
    EXPECT_EQ(ToString(ReadFile(other / kFile + "/inside")), "kept");
    EXPECT_EQ(other.Listing(), "cadastro.xml\n");
  }
}

TEST_F(SavePermissions, ASymbolicLinkIsKeptAndItsTargetReplacedWithItsPermissions) {
  TempDir other;
  ASSERT_EQ(mkdir((other / "data").c_str(), 0777), 0);
  WriteFile(other / "data/real.xml", old_);
  ASSERT_EQ(chmod((other / "data/real.xml").c_str(), 0640), 0);
  ASSERT_EQ(symlink("data/real.xml", (other / kFile).c_str()), 0);

  const ProcessResult r = Save(other.path(), false);
  ASSERT_EQ(r.exitStatus, 0) << r.Describe();
  char target[PATH_MAX] = {};
  ASSERT_GT(readlink((other / kFile).c_str(), target, sizeof target - 1), 0) << "the link was replaced";
  EXPECT_STREQ(target, "data/real.xml");
  const std::string now = ToString(ReadFile(other / "data/real.xml"));
  EXPECT_NE(now, old_);
  EXPECT_NE(now.find("Nova"), std::string::npos);
  EXPECT_EQ(StatOf(other / "data/real.xml").st_mode & 07777, 0640u);
  EXPECT_EQ(other.Listing(), "cadastro.xml\ndata\n");
}

TEST_F(SavePermissions, AFolderThatCannotBeReadStillSerialisesTheSavesAndReportsThemDone) {
  // Write and search permission only (0333): the folder cannot be opened
  // for a lock or a sync, but files can be made in it.
  const std::string problem = UnprivilegedRunProblem(TABLE_DRIVER);
  if (!problem.empty()) GTEST_SKIP() << problem;
  ASSERT_EQ(chmod((dir_ / kFile).c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0333), 0);
  constexpr int kWriters = 8, kRows = 15;
  ProcessOptions o;
  o.folder = dir_.path();
  o.unprivileged = true;
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.push_back(StartProcess({TABLE_DRIVER, kFile, "append", "W" + std::to_string(w) + "-", std::to_string(kRows)}, o));
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save reported a failure";
  }
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  ProcessOptions root;
  root.folder = dir_.path();
  const ProcessResult names = RunProcess({TABLE_DRIVER, kFile, "names"}, root);
  ASSERT_EQ(names.exitStatus, 0) << names.Describe();
  int rows = 0;
  for (size_t at = 0; (at = names.out.find("\nW", at)) != std::string::npos; ++at) ++rows;
  EXPECT_EQ(rows, kWriters * kRows) << "rows were lost";
  EXPECT_EQ(dir_.Listing(), ".cadastro.xml.lock\ncadastro.xml\n");
}

}  // namespace
}  // namespace cadastro::test
