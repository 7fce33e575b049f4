// Reading and atomically replacing the data file, through the file-system
// seam where a single call has to fail. After every failed write the previous
// file must be whole and no temporary file may be left beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "DataFile.h"
#include "Exceptions.h"
#include "TestFiles.h"
#include "dsengine.h"

namespace cadastro {
namespace {

using test::Exists;
using test::FaultyFileSystem;
using test::ReadFile;
using test::RunUnprivileged;
using test::TempDir;
using test::WriteFile;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// ---- Reading -------------------------------------------------------------------

TEST(ReadDataFile, WhatCountsAsAFileAndWhatItHolds) {
  TempDir dir;
  WriteFile(dir / "full", std::string("packet bytes"));
  WriteFile(dir / "empty", std::string());
  mkdir((dir / "folder").c_str(), 0755);
  symlink("full", (dir / "link").c_str());
  symlink("nowhere", (dir / "dangling").c_str());
  symlink("folder", (dir / "linked-folder").c_str());

  struct Case {
    const char* name;
    const char* expected;  // null: no data file
  } cases[] = {
      {"missing", nullptr},      {"folder", nullptr},        {"linked-folder", nullptr},
      {"dangling", nullptr},     {"empty", ""},              {"full", "packet bytes"},
      {"link", "packet bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::vector<uint8_t>> content = ReadDataFile(FileSystem::Posix(), dir / c.name);
    if (!c.expected) {
      EXPECT_FALSE(content.has_value());
    } else {
      ASSERT_TRUE(content.has_value());
      EXPECT_EQ(Text(*content), c.expected);
    }
  }
}

TEST(ReadDataFile, ShortReadsStillGiveTheWholeContent) {
  TempDir dir;
  std::string big(200000, 'x');
  for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  WriteFile(dir / "data", big);
  FaultyFileSystem fs;
  fs.readChunk = 1000;
  EXPECT_EQ(Text(*ReadDataFile(fs, dir / "data")), big);
}

TEST(ReadDataFile, AFailedReadIsReportedWithTheName) {
  TempDir dir;
  WriteFile(dir / "data", std::string("abc"));
  FaultyFileSystem fs;
  fs.failReadWith = EIO;
  try {
    ReadDataFile(fs, dir / "data");
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot read file " + (dir / "data") + ": Input/output error");
  }
}

TEST(ReadDataFile, AFileThatCannotBeOpenedIsReportedByTheNameAsSet) {
  TempDir dir;
  WriteFile(dir / "cadastro.xml", std::string("secret"));
  chmod((dir / "cadastro.xml").c_str(), 0000);
  std::string result = RunUnprivileged([&] {
    if (chdir(dir.path().c_str()) != 0) return std::string("chdir failed");
    ReadDataFile(FileSystem::Posix(), "cadastro.xml");
    return std::string("read");
  });
  EXPECT_EQ(result, "EFOpenError: Cannot open file cadastro.xml");
}

// ---- Writing -------------------------------------------------------------------

TEST(WriteDataFile, CreatesANewFileWithTheUsualPermissions) {
  TempDir dir;
  mode_t old = umask(022);
  WriteDataFile(FileSystem::Posix(), dir / "cadastro.xml", Bytes("new"));
  umask(old);
  EXPECT_EQ(Text(ReadFile(dir / "cadastro.xml")), "new");
  EXPECT_EQ(test::StatOf(dir / "cadastro.xml").st_mode & 07777, 0644u);
  EXPECT_EQ(dir.Listing(), "cadastro.xml\n");
}

TEST(WriteDataFile, ReplacesAFileKeepingItsPermissionBits) {
  TempDir dir;
  WriteFile(dir / "cadastro.xml", std::string("old content, longer than the new"));
  chmod((dir / "cadastro.xml").c_str(), 0640);
  WriteDataFile(FileSystem::Posix(), dir / "cadastro.xml", Bytes("new"));
  EXPECT_EQ(Text(ReadFile(dir / "cadastro.xml")), "new");
  EXPECT_EQ(test::StatOf(dir / "cadastro.xml").st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Listing(), "cadastro.xml\n");
}

TEST(WriteDataFile, ASymbolicLinkKeepsPointingAtItsReplacedTarget) {
  TempDir dir;
  mkdir((dir / "real").c_str(), 0777);
  WriteFile(dir / "real/data.xml", std::string("old"));
  symlink("real/data.xml", (dir / "cadastro.xml").c_str());
  WriteDataFile(FileSystem::Posix(), dir / "cadastro.xml", Bytes("new"));
  struct stat st;
  ASSERT_EQ(lstat((dir / "cadastro.xml").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Text(ReadFile(dir / "real/data.xml")), "new");
  EXPECT_EQ(dir.Listing(), "cadastro.xml\nreal\n");
}

TEST(WriteDataFile, PartialAndInterruptedWritesAreCompleted) {
  TempDir dir;
  FaultyFileSystem fs;
  fs.writeChunk = 3;
  fs.interruptFirstWrite = true;
  WriteDataFile(fs, dir / "data", Bytes("0123456789abcdef"));
  EXPECT_EQ(Text(ReadFile(dir / "data")), "0123456789abcdef");
  EXPECT_GE(fs.writes, 7);
}

TEST(WriteDataFile, CreationFailuresReportCannotCreateAndLeaveTheFileAlone) {
  TempDir dir;
  mkdir((dir / "folder").c_str(), 0755);
  WriteFile(dir / "folder/inside", std::string("kept"));
  WriteFile(dir / "readonly", std::string("old"));
  chmod((dir / "readonly").c_str(), 0444);
  // Root may write anywhere, yet a file without any write bit is read-only.
  for (const char* name : {"folder", "readonly"}) {
    SCOPED_TRACE(name);
    try {
      WriteDataFile(FileSystem::Posix(), dir / name, Bytes("new"));
      FAIL() << "no error";
    } catch (const EFCreateError& e) {
      EXPECT_EQ(e.Message(), "Cannot create file " + (dir / name));
    }
  }
  EXPECT_EQ(Text(ReadFile(dir / "folder/inside")), "kept");
  EXPECT_EQ(Text(ReadFile(dir / "readonly")), "old");
  EXPECT_EQ(dir.Listing(), "folder\nreadonly\n");
}

TEST(WriteDataFile, AFolderWithoutWritePermissionRefusesTheNewFile) {
  TempDir dir;
  mkdir((dir / "locked").c_str(), 0777);
  WriteFile(dir / "locked/cadastro.xml", std::string("old"));
  chmod((dir / "locked/cadastro.xml").c_str(), 0666);
  chmod((dir / "locked").c_str(), 0555);
  std::string result = RunUnprivileged([&] {
    if (chdir((dir / "locked").c_str()) != 0) return std::string("chdir failed");
    WriteDataFile(FileSystem::Posix(), "cadastro.xml", Bytes("new"));
    return std::string("written");
  });
  EXPECT_EQ(result, "EFCreateError: Cannot create file cadastro.xml");
  EXPECT_EQ(Text(ReadFile(dir / "locked/cadastro.xml")), "old");
}

TEST(WriteDataFile, AStepFailingAfterCreationLeavesThePreviousFileWhole) {
  const std::string content = "the new content of the data file";
  struct Case {
    const char* what;
    void (*arrange)(FaultyFileSystem&, size_t size);
    const char* reason;
  } cases[] = {
      {"last write", [](FaultyFileSystem& fs, size_t size) { fs.failWriteAfterBytes = size - 1; },
       "No space left on device"},
      {"first write", [](FaultyFileSystem& fs, size_t) { fs.failWriteAfterBytes = 0; },
       "No space left on device"},
      {"fsync", [](FaultyFileSystem& fs, size_t) { fs.failFsyncWith = EIO; }, "Input/output error"},
      {"rename", [](FaultyFileSystem& fs, size_t) { fs.failRenameWith = EXDEV; },
       "Invalid cross-device link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "cadastro.xml", std::string("previous"));
    FaultyFileSystem fs;
    c.arrange(fs, content.size());
    try {
      WriteDataFile(fs, dir / "cadastro.xml", Bytes(content));
      FAIL() << "no error";
    } catch (const EWriteError& e) {
      EXPECT_EQ(e.Message(), "Cannot write file " + (dir / "cadastro.xml") + ": " + c.reason);
    }
    EXPECT_EQ(Text(ReadFile(dir / "cadastro.xml")), "previous");
    EXPECT_EQ(dir.Listing(), "cadastro.xml\n");
    EXPECT_EQ(fs.created.size(), 1u);  // the temporary file, now gone again
  }
}

TEST(WriteDataFile, ContentHandedOverInPiecesIsWrittenWholeOrNotAtAll) {
  const std::vector<std::string> pieces = {"<first piece>", "<second piece>", "<third>"};
  struct Case {
    const char* what;
    size_t failWriteAfterBytes;  // SIZE_MAX: the writes succeed
    size_t throwBeforePiece;     // SIZE_MAX: the producer does not fail
    const char* expected;        // the file afterwards
  } cases[] = {
      {"every piece written", SIZE_MAX, SIZE_MAX, "<first piece><second piece><third>"},
      {"the second piece fails to write", 15, SIZE_MAX, "previous"},
      {"the producer fails after a piece", SIZE_MAX, 1, "previous"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "cadastro.xml", std::string("previous"));
    FaultyFileSystem fs;
    if (c.failWriteAfterBytes != SIZE_MAX) fs.failWriteAfterBytes = c.failWriteAfterBytes;
    std::string failure;
    try {
      WriteDataFile(fs, dir / "cadastro.xml", [&](const DataFileSink& write) {
        for (size_t i = 0; i < pieces.size(); ++i) {
          if (i == c.throwBeforePiece) throw EDBClient("the table cannot be rendered", DS_EINTERNAL);
          write(reinterpret_cast<const uint8_t*>(pieces[i].data()), pieces[i].size());
        }
      });
    } catch (const EWriteError& e) {
      failure = e.Message();
    } catch (const EDBClient& e) {
      failure = e.Message();
    }
    const std::string expectedFailure = c.failWriteAfterBytes != SIZE_MAX
                                            ? "Cannot write file " + (dir / "cadastro.xml") + ": No space left on device"
                                        : c.throwBeforePiece != SIZE_MAX ? "the table cannot be rendered"
                                                                         : "";
    EXPECT_EQ(failure, expectedFailure);
    EXPECT_EQ(Text(ReadFile(dir / "cadastro.xml")), c.expected);
    EXPECT_EQ(dir.Listing(), "cadastro.xml\n");
  }
}

TEST(StreamFormForFileName, TheExtensionXmlInAnyCaseChoosesTheXmlForm) {
  struct Case {
    const char* name;
    int form;
  } cases[] = {
      {"cadastro.xml", DS_FORM_XML},      {"CADASTRO.XML", DS_FORM_XML},
      {"dados.XmL", DS_FORM_XML},         {".xml", DS_FORM_XML},
      {"/tmp/a.b/c.xml", DS_FORM_XML},    {"cadastro.xml.bak", DS_FORM_BINARY},
      {"cadastro.xml~", DS_FORM_BINARY},  {"cadastro", DS_FORM_BINARY},
      {"cadastro.xm", DS_FORM_BINARY},    {"cadastro.xmlx", DS_FORM_BINARY},
      {"dir.xml/cadastro", DS_FORM_BINARY}, {"a.xml\\b", DS_FORM_BINARY},
      {"a.xml:b", DS_FORM_BINARY},        {"", DS_FORM_BINARY},
  };
  for (const Case& c : cases) EXPECT_EQ(StreamFormForFileName(c.name), c.form) << c.name;
}

}  // namespace
}  // namespace cadastro
