// The client table and its data file: where the rows come from at opening,
// when and in which form they are written at closing, and what the user sees
// and what survives when the file cannot be read or written. The tests work
// in a scratch folder with the name as the program sets it, "cadastro.xml".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "Exceptions.h"
#include "Packets.h"
#include "Script.h"
#include "TableState.h"
#include "TestFiles.h"

namespace cadastro {
namespace {

using test::DescribePacket;
using test::ReadFile;
using test::WriteFile;

const char* const kFile = "cadastro.xml";

// Each test runs with a scratch folder as its working directory, so the relative file name lands
// there, and with a second one as XDG_STATE_HOME, which keeps the saved copies out of the user's
// own state folder and out of the listings of the first.
class TableDataFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  // Runs before the members are destroyed, so the process has left the scratch folder by the time
  // it is removed.
  void TearDown() override { ASSERT_EQ(chdir(oldCwd_.c_str()), 0); }

  // ClientDataSet1 as the window definition sets it up.
  std::unique_ptr<TClientDataSet> NewTable(const std::string& fileName = kFile) {
    auto ds = std::make_unique<TClientDataSet>(nullptr);
    ds->SetName("ClientDataSet1");
    ds->SetFileName(fileName);
    ds->SetData(test::SamplePacket());
    return ds;
  }

  // Opens, runs the script, closes; returns what the close threw ("" if nothing).
  std::string Run(const std::string& script, FileSystem* fs = nullptr) {
    std::unique_ptr<TClientDataSet> ds = NewTable();
    ds->SetFileSystem(fs);
    ds->Open();
    // The notes of commands that threw are dropped here; only the outcome of the close is
    // returned.
    test::RunScript(*ds, script);
    try {
      ds->Close();
    } catch (const Exception& e) {
      // A close that throws must still leave the table closed.
      EXPECT_FALSE(ds->Active());
      return std::string(e.ClassName()) + ": " + e.Message();
    }
    return "";
  }

  // `report` without the sentence that names the copy of the session's
  // register in the state folder, once that copy is seen to hold it.
  std::string WithoutKeptCopy(const std::string& report) const {
    std::string copy;
    const std::string head = test::WithoutKeptCopy(report, copy);
    // rfind from position 0 can match only at the start, so this is a prefix test on the copy's
    // path.
    EXPECT_EQ(copy.rfind(state_ / "cadastro/cadastro-", 0), 0u) << report;
    // With no path the check above has already failed, and reading "" would only throw on top of
    // it.
    if (!copy.empty()) {
      EXPECT_NE(DescribePacket(ReadFile(copy)), "");
    }
    return head;
  }

  static std::string FileText() { return test::ToString(ReadFile(kFile)); }
  static timespec MTime() { return test::StatOf(kFile).st_mtim; }
  static void SetOldMTime() {
    // A time far in the past makes any rewrite show, even one that puts back the very same bytes.
    timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, kFile, times, 0), 0);
  }

  // The order counts: state_ must exist before stateHome_ takes its path, and in reverse the
  // variable is put back before the folders go.
  test::TempDir dir_, state_;
  test::ScopedEnv stateHome_{"XDG_STATE_HOME", state_.path()};
  std::string oldCwd_;
};

TEST_F(TableDataFile, WithoutAFileTheInitialDataIsUsedAndAChangeCreatesTheFileInXml) {
  std::unique_ptr<TClientDataSet> ds = NewTable();
  ds->Open();
  EXPECT_EQ(ds->RecordCount(), 4);
  // The initial data brings logged changes of its own, so a count above zero does not mean that
  // the user changed something.
  EXPECT_GT(ds->ChangeCount(), 0);
  test::RunScript(*ds, "Edit Set:Nome=São_João Post");
  // Taken after the post and before the close, to compare with what the close writes.
  const std::string expected = DescribePacket(ds->Data());
  ds->Close();

  const std::string xml = FileText();
  EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
  for (unsigned char c : xml) ASSERT_LT(c, 0x80) << "the plain XML form is 7-bit";
  EXPECT_EQ(DescribePacket(ReadFile(kFile)), expected);
}

TEST_F(TableDataFile, ARunWithoutChangesWritesNothing) {
  // Both a cancelled edit and a cancelled insert count as no change, so not even a new file
  // appears.
  EXPECT_EQ(Run("Next Edit Set:Nome=X Cancel Insert Set:Nome=Y Cancel Last"), "");
  EXPECT_EQ(dir_.Listing(), "");

  WriteFile(kFile, test::SamplePacket(DS_FORM_XML));
  SetOldMTime();
  const std::string before = FileText();
  // Here the edit is left by moving on without setting a field; searching and ordering change only
  // the view.
  EXPECT_EQ(Run("Next Edit Next Search:a Order:Cidade"), "");
  EXPECT_EQ(FileText(), before);
  EXPECT_EQ(MTime().tv_sec, 1000000000);
}

TEST_F(TableDataFile, AnEmptyFileCountsAsNoFile) {
  WriteFile(kFile, std::string());
  std::unique_ptr<TClientDataSet> ds = NewTable();
  ds->Open();
  // The four rows are those of the initial data, and closing unchanged leaves the file empty
  // instead of filling it.
  EXPECT_EQ(test::Cursor(*ds), "browse 1/4 bof | [Ana Souza] Bia Lima Caio Prado Eva Mota");
  ds->Close();
  EXPECT_EQ(FileText(), "");
}

TEST_F(TableDataFile, TheFileIsReadInEitherFormAndWrittenBackInXml) {
  for (int form : {DS_FORM_BINARY, DS_FORM_XML, DS_FORM_XML_UTF8}) {
    SCOPED_TRACE(form);
    WriteFile(kFile, test::NamesPacket("A B", form));
    std::unique_ptr<TClientDataSet> ds = NewTable();
    ds->Open();
    EXPECT_EQ(test::Cursor(*ds), "browse 1/2 bof | [A] B");
    // Without a change the close would write nothing, and the file would keep the form it was read
    // in.
    test::RunScript(*ds, "Delete");
    const std::string expected = DescribePacket(ds->Data());
    ds->Close();
    EXPECT_EQ(FileText().rfind("<?xml", 0), 0u);
    EXPECT_EQ(DescribePacket(ReadFile(kFile)), expected);
  }
}

TEST_F(TableDataFile, TheNamesExtensionChoosesTheForm) {
  // The match ignores case and looks at the last extension only: "dados.XML" gives XML, while
  // "dados.xml.bak" is written in binary like "dados.bin".
  for (const char* name : {"dados.XML", "dados.bin", "dados.xml.bak"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<TClientDataSet> ds = NewTable(name);
    ds->Open();
    test::RunScript(*ds, "Delete");
    ds->Close();
    std::vector<uint8_t> bytes = ReadFile(name);
    const bool xml = std::string(name) == "dados.XML";
    ASSERT_GE(bytes.size(), 4u);
    if (xml)
      EXPECT_EQ(test::ToString(bytes).rfind("<?xml", 0), 0u);
    else
      EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
                (std::vector<uint8_t>{0x96, 0x19, 0xE0, 0xBD}));
  }
}

TEST_F(TableDataFile, EveryStoredRowIsWrittenWhateverFilterOrOrderIsInForce) {
  std::unique_ptr<TClientDataSet> ds = NewTable();
  ds->Open();
  // The search matches no row, so the view is empty at closing; the deleted last row is the only
  // one that may be lacking from the file.
  test::RunScript(*ds, "Last Delete Order:Cidade Search:zz");
  EXPECT_EQ(ds->RecordCount(), 0);
  const std::string expected = DescribePacket(ds->Data());
  ds->Close();
  EXPECT_EQ(DescribePacket(ReadFile(kFile)), expected);
  EXPECT_NE(expected.find("Caio Prado"), std::string::npos);
}

TEST_F(TableDataFile, ARowStillBeingChangedAtClosingIsDropped) {
  // The posted city is written, while the insert still open at the close leaves no trace.
  EXPECT_EQ(Run("Edit Set:Cidade=Natal Post Insert Set:Nome=Nunca_Postado"), "");
  const std::string written = DescribePacket(ReadFile(kFile));
  EXPECT_NE(written.find("Natal"), std::string::npos);
  EXPECT_EQ(written.find("Nunca"), std::string::npos);

  // Only an unposted change: nothing is written at all.
  WriteFile(kFile, test::SamplePacket());
  const std::string before = FileText();
  EXPECT_EQ(Run("Edit Set:Cidade=Natal"), "");
  EXPECT_EQ(FileText(), before);
}

TEST_F(TableDataFile, DataTheEngineRejectsFailsTheOpeningAndTheFileIsLeftAlone) {
  WriteFile(kFile, std::string("this is not a packet"));
  SetOldMTime();
  std::unique_ptr<TClientDataSet> ds = NewTable();
  test::RecordingLink link;
  TDataSource source(nullptr);
  source.SetDataSet(ds.get());
  // Attached before the opening, so that the link would hear of a table that became active even
  // briefly.
  link.SetDataSource(&source);
  try {
    ds->Open();
    FAIL() << "no error";
  } catch (const EDBClient& e) {
    EXPECT_EQ(e.ErrorCode(), DS_EBADPACKET);
    // The engine's message must arrive without the component's name put in front.
    EXPECT_EQ(e.Message().find("ClientDataSet1"), std::string::npos) << e.Message();
  }
  EXPECT_FALSE(ds->Active());
  EXPECT_TRUE(ds->Fields().empty());
  // The failed opening leaves nothing behind: no active state, no fields and no announcement to
  // the controls.
  EXPECT_EQ(link.Take(), "");
  // Neither closing a table that never opened nor destroying it may touch the file, as the old
  // time below shows.
  ds->Close();
  ds.reset();
  EXPECT_EQ(FileText(), "this is not a packet");
  EXPECT_EQ(MTime().tv_sec, 1000000000);
}

TEST_F(TableDataFile, AFileThatCannotBeReadFailsTheOpeningWithItsName) {
  WriteFile(kFile, test::SamplePacket());
  chmod(kFile, 0000);
  // The child inherits the working directory, so the relative name still finds the file. The
  // exception is thrown on, to come back as class and message, only once the table is seen to be
  // inactive.
  std::string result = test::RunUnprivileged([&] {
    std::unique_ptr<TClientDataSet> ds = NewTable();
    try {
      ds->Open();
    } catch (...) {
      if (ds->Active()) return std::string("still active");
      throw;
    }
    return std::string("opened");
  });
  EXPECT_EQ(result, "EFOpenError: Cannot open file cadastro.xml");
}

TEST_F(TableDataFile, AFileThatCannotBeCreatedIsReportedAndThePreviousOneSurvives) {
  // A folder of that name: there is no data file to read, and none to write.
  mkdir(kFile, 0755);
  // With a folder in the way the rows come from the initial data; the deletion gives the close
  // something to write, and that is refused.
  EXPECT_EQ(WithoutKeptCopy(Run("Delete")), "EFCreateError: Cannot create file cadastro.xml");
  EXPECT_EQ(dir_.Listing(), "cadastro.xml\n");
  rmdir(kFile);

  // A read-only file: read at opening, refused at closing (even for root).
  WriteFile(kFile, test::NamesPacket("A B"));
  chmod(kFile, 0444);
  const std::string before = FileText();
  EXPECT_EQ(WithoutKeptCopy(Run("Delete")), "EFCreateError: Cannot create file cadastro.xml");
  EXPECT_EQ(FileText(), before);
  // The listing also shows that no temporary file stays behind.
  EXPECT_EQ(dir_.Listing(), "cadastro.xml\n");
}

TEST_F(TableDataFile, AWriteFailingPartWayLeavesThePreviousFileWhole) {
  WriteFile(kFile, test::SamplePacket());
  const std::string before = FileText();
  test::FaultyFileSystem fs;
  // The limit is smaller than the packet, so the write breaks off after 100 bytes with the default
  // error, ENOSPC.
  fs.failWriteAfterBytes = 100;
  // Compared whole, without taking a sentence out: this report names no kept copy.
  EXPECT_EQ(Run("Delete", &fs), "EWriteError: Cannot write file cadastro.xml: No space left on device");
  EXPECT_EQ(FileText(), before);
  EXPECT_EQ(dir_.Listing(), "cadastro.xml\n");
}

TEST_F(TableDataFile, TheWriteErrorTravelsOutOfTheDestruction) {
  // The folder makes the write fail during the close that the destruction brings about.
  mkdir(kFile, 0755);
  // Not in a unique_ptr: its destructor is noexcept and would end the process.
  auto* owner = new TComponent(nullptr);
  auto* ds = new TClientDataSet(owner);
  ds->SetName("ClientDataSet1");
  ds->SetFileName(kFile);
  ds->SetData(test::SamplePacket());
  auto* source = new TDataSource(owner);
  source->SetDataSet(ds);
  ds->Open();
  test::RunScript(*ds, "Delete");
  try {
    // The owner destroys the table, which is still open with a change, so the close happens inside
    // a destructor and its error must come out through this delete.
    delete owner;
    FAIL() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(WithoutKeptCopy(e.what()), "Cannot create file cadastro.xml");
  }
}

TEST_F(TableDataFile, WithoutAFileNameNothingIsReadOrWritten) {
  WriteFile(kFile, test::NamesPacket("A B"));
  std::unique_ptr<TClientDataSet> ds = NewTable("");
  ds->Open();
  // Four rows are the initial data's; the file lying in the folder has two and is not looked at.
  EXPECT_EQ(ds->RecordCount(), 4);
  test::RunScript(*ds, "Delete");
  ds->Close();
  EXPECT_EQ(dir_.Listing(), "cadastro.xml\n");
  // The deletion is lost with the close, and the file in the folder keeps its content.
  EXPECT_EQ(DescribePacket(ReadFile(kFile)), DescribePacket(test::NamesPacket("A B")));
}

}  // namespace
}  // namespace cadastro
