// A register in a folder that several users write (mode 1777), which one
// user's save in place left half overwritten, as the other users' programs
// meet it: that user's journal is applied by no one else, and every program
// of theirs refuses the register, naming the journal and its owner, until
// the owner's `cadastro-tool check` puts the register back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Journals.h"
#include "Packets.h"
#include "Process.h"
#include "TestFiles.h"

namespace cadastro::test {
namespace {

#ifdef CADASTRO_TOOL
TEST(SharedFolderJournal, OnlyItsOwnersCheckPutsTheRegisterBack) {
  if (const std::string problem = UnprivilegedRunProblem(CADASTRO_TOOL); !problem.empty()) GTEST_SKIP() << problem;
  TempDir dir, elsewhere;
  ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
  ProcessOptions root;
  root.folder = dir.path();
  ASSERT_EQ(RunProcess({TABLE_DRIVER, "cadastro.xml", "append", "Base", "300"}, root).exitStatus, 0);
  const std::string old = ToString(ReadFile(dir / "cadastro.xml"));
  // What user 65534's save was writing: the register with more clients.
  WriteFile(elsewhere / "cadastro.xml", old);
  ProcessOptions there = root;
  there.folder = elsewhere.path();
  ASSERT_EQ(RunProcess({TABLE_DRIVER, "cadastro.xml", "append", "Nova", "50"}, there).exitStatus, 0);
  const std::string next = ToString(ReadFile(elsewhere / "cadastro.xml"));
  ASSERT_EQ(chmod((dir / "cadastro.xml").c_str(), 0666), 0);
  ASSERT_NO_THROW(LeaveJournal(dir / "cadastro.xml", next, 8192));
  ASSERT_EQ(chown((dir / ".cadastro.xml.journal").c_str(), 65534, 65534), 0);
  const std::string halfway = ToString(ReadFile(dir / "cadastro.xml"));

  const ProcessResult refused = RunProcess({CADASTRO_TOOL, "check"}, root);
  EXPECT_EQ(refused.exitStatus, 1) << refused.Describe();
  EXPECT_NE(
      refused.out.find("Cannot read file cadastro.xml: .cadastro.xml.journal belongs to user nobody, not to this user; "
                       "it is the journal of a save of cadastro.xml by that user that was cut short, and only "
                       "`cadastro-tool check` run by that user puts it back"),
      std::string::npos)
      << refused.out;
  EXPECT_EQ(ToString(ReadFile(dir / "cadastro.xml")), halfway);
  EXPECT_EQ(dir.Listing(), ".cadastro.xml.journal\ncadastro.xml\n");

  ProcessOptions owner = root;
  owner.unprivileged = true;
  owner.env = {"XDG_STATE_HOME=" + elsewhere.path()};
  const ProcessResult put = RunProcess({CADASTRO_TOOL, "check"}, owner);
  EXPECT_EQ(put.exitStatus, 0) << put.Describe();
  EXPECT_NE(put.out.find("cadastro.xml had been left incomplete by a save that was cut short; it is put back"),
            std::string::npos)
      << put.out;
  EXPECT_EQ(ToString(ReadFile(dir / "cadastro.xml")), old);
  EXPECT_EQ(dir.Listing(), "cadastro.xml\n");
}
#endif

}  // namespace
}  // namespace cadastro::test
