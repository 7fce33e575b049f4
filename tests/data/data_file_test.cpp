// Reading and atomically replacing the data file, through the file-system
// seam where a single call has to fail. After every failed write the previous
// file must be whole and no temporary file may be left beside it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>

#include "DataFile.h"
#include "DataFileWriter.h"
#include "RegisterFile.h"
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

// Exercises reading and saving the data file on real temporary folders, with a FaultyFileSystem in
// place of the Posix one where a call must fail, fall short or be counted. Saving has two routes,
// and the tests tell them apart by what is left on disk: a temporary file renamed over the old
// one, or an overwrite in place guarded by a journal in the state folder. The second is taken when
// the file has several names or its folder admits no new file. Tests that take it first point
// XDG_STATE_HOME at a folder of their own, so that the journal can be looked for there. Bytes and
// Text convert between strings and byte vectors for the comparisons.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A data file `cadastro.xml` holding `content` with a second name, `other`,
// which makes every save of it a save in place.
void WriteWithTwoNames(const TempDir& dir, const std::string& content) {
  WriteFile(dir / "cadastro.xml", content);
  // A failed ASSERT leaves only this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
  // to stop as well.
  ASSERT_EQ(link((dir / "cadastro.xml").c_str(), (dir / "other").c_str()), 0);
}

// ---- Reading -------------------------------------------------------------------

TEST(ReadDataFile, WhatCountsAsAFileAndWhatItHolds) {
  TempDir dir;
  WriteFile(dir / "full", std::string("packet bytes"));
  WriteFile(dir / "empty", std::string());
  mkdir((dir / "folder").c_str(), 0755);
  symlink("full", (dir / "link").c_str());
  symlink("nowhere", (dir / "dangling").c_str());
  symlink("folder", (dir / "linked-folder").c_str());

  // An empty file and an absent one are different results: the first gives an empty vector, the
  // second no value at all. Links count as what they lead to, so a link to a folder or to nothing
  // is no data file.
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
      // Fatal, because the next line dereferences the optional.
      ASSERT_TRUE(content.has_value());
      EXPECT_EQ(Text(*content), c.expected);
    }
  }
}

TEST(ReadDataFile, ShortReadsStillGiveTheWholeContent) {
  TempDir dir;
  std::string big(200000, 'x');
  // Every seventh byte is overwritten with a changing letter (a, h, o and so on), a pattern that
  // repeats after 182 bytes. As 1000 is no multiple of 182, a piece of that size put in the wrong
  // place would show.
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
  // The text for EIO, "Input/output error", is expected at the end of the message.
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
  // Root can read a file of mode 0000, so the attempt has to run without privileges. The outcome
  // comes back as a string, either the lambda's own or the class and message of the exception.
  std::string result = RunUnprivileged([&] {
    if (chdir(dir.path().c_str()) != 0) return std::string("chdir failed");
    // Passed as a relative name after the chdir, to show that the message repeats the name as
    // given and not a full path.
    ReadDataFile(FileSystem::Posix(), "cadastro.xml");
    return std::string("read");
  });
  EXPECT_EQ(result, "EFOpenError: Cannot open file cadastro.xml");
}

TEST(ReadDataFile, TheFirstBytesAreJudgedBeforeTheRestIsRead) {
  TempDir dir;
  const int fd = open((dir / "sparse").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // Extending the file this way stores no data, and its content reads as zeros. The off_t operand
  // keeps the shift out of int, where 2 << 30 would overflow.
  ASSERT_EQ(ftruncate(fd, off_t{2} << 30), 0);  // 2 GiB of nothing
  close(fd);
  FaultyFileSystem fs;
  std::string seen;
  try {
    // The callback keeps a copy of what it is shown and then refuses the file; its exception must
    // reach the caller unchanged.
    ReadDataFile(fs, dir / "sparse", [&](const uint8_t* bytes, size_t length) {
      seen.assign(reinterpret_cast<const char*>(bytes), length);
      throw EFOpenError("refused");
    });
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "refused");
  }
  EXPECT_EQ(seen, std::string(64, '\0'));
  // The counter proves that reading stopped at the 64 bytes shown to the callback, out of 2 GiB.
  EXPECT_EQ(fs.bytesRead, 64u);
}

TEST(ReadDataFile, AFileThatGrowsWhileReadIsReadToItsSizeWhenOpened) {
  TempDir dir;
  const std::string content(100000, 'a');
  WriteFile(dir / "data", content);
  FaultyFileSystem fs;
  fs.readChunk = 4096;
  // Each appended block is as long as one read chunk, so a reader that went on until the end of
  // the file would never catch up.
  fs.afterRead = [&] {
    std::ofstream out(dir / "data", std::ios::app);
    out << std::string(4096, 'b');
  };
  const std::optional<std::vector<uint8_t>> read = ReadDataFile(fs, dir / "data");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(Text(*read), content);
  EXPECT_EQ(read->capacity(), content.size());  // no more memory than the file's size
}

TEST(ReadDataFile, AFileWithoutSizeIsReadOnlyUpToABound) {
  try {
    // The device reports no useful size and never ends, so only a limit inside the reader can stop
    // the loop.
    ReadDataFile(FileSystem::Posix(), "/dev/zero");
    FAIL() << "no error";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot read file /dev/zero: File too large");
  }
}

// ---- Writing -------------------------------------------------------------------

TEST(WriteDataFile, CreatesANewFileWithTheUsualPermissions) {
  TempDir dir;
  // The umask is fixed for the duration of the call to make the result predictable: 0666 without
  // 022 is 0644. It belongs to the whole process, so the old value is put back straight
  // afterwards.
  mode_t old = umask(022);
  WriteDataFile(FileSystem::Posix(), dir / "cadastro.xml", Bytes("new"));
  umask(old);
  EXPECT_EQ(Text(ReadFile(dir / "cadastro.xml")), "new");
  EXPECT_EQ(test::StatOf(dir / "cadastro.xml").st_mode & 07777, 0644u);
  EXPECT_EQ(dir.Listing(), "cadastro.xml\n");
}

TEST(WriteDataFile, ReplacesAFileKeepingItsPermissionBits) {
  TempDir dir;
  // The old content is the longer one, so that any remainder of it behind the new bytes would fail
  // the comparison.
  WriteFile(dir / "cadastro.xml", std::string("old content, longer than the new"));
  // With the common umask of 022 a new file would get 0644, so 0640 can be told apart from a mode
  // that was not carried over.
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
  // lstat looks at the link itself; stat would follow it and could not show whether the link had
  // been replaced by a regular file.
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
  // Sixteen bytes in pieces of three take six writes, five full and one of a single byte, and the
  // interrupted attempt makes seven.
  EXPECT_GE(fs.writes, 7);
}

TEST(WriteDataFile, CreationFailuresReportCannotCreateAndLeaveTheFileAlone) {
  TempDir dir;
  // A folder under the requested name can never be replaced by a file; the file inside it shows
  // that the folder was left as it was.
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

TEST(WriteDataFile, WhereNoNewFileCanBeMadeTheFileIsWrittenInPlace) {
  // A shared folder: the file may be written, but no file may be created.
  // The journal of the old bytes goes into the user's state folder then.
  TempDir dir, state;
  mkdir((dir / "shared").c_str(), 0777);
  WriteFile(dir / "shared/cadastro.xml", std::string("old content, longer than the new"));
  chmod((dir / "shared/cadastro.xml").c_str(), 0666);
  chmod((dir / "shared").c_str(), 0555);
  // The inode number is compared after the save: an equal number means the same file was
  // overwritten, while a rename would have brought in a new one.
  const ino_t inode = test::StatOf(dir / "shared/cadastro.xml").st_ino;
  test::ScopedEnv stateHome("XDG_STATE_HOME", state.path());
  std::string result = RunUnprivileged([&] {
    if (chdir((dir / "shared").c_str()) != 0) return std::string("chdir failed");
    WriteDataFile(FileSystem::Posix(), "cadastro.xml", Bytes("new"));
    try {
      // This name does not exist yet, so there is nothing to write in place and the save must
      // fail. The "written; " in the result also shows that the first save got through.
      WriteDataFile(FileSystem::Posix(), "another.xml", Bytes("new"));
    } catch (const EFCreateError& e) {
      return "written; " + e.Message();
    }
    return std::string("written twice");
  });
  EXPECT_EQ(result, "written; Cannot create file another.xml");
  EXPECT_EQ(Text(ReadFile(dir / "shared/cadastro.xml")), "new");
  EXPECT_EQ(test::StatOf(dir / "shared/cadastro.xml").st_ino, inode);
  // Entries can be removed only from a writable folder, so the permission is given back once the
  // save has been judged.
  chmod((dir / "shared").c_str(), 0777);
  EXPECT_EQ(test::StatOf(dir / "shared/cadastro.xml").st_mode & 07777, 0666u);
  EXPECT_EQ(state.Listing(), "cadastro\n");
  // The subfolder made for journals may stay, but it has to be empty after a successful save.
  EXPECT_EQ(test::Listing(state / "cadastro"), "") << "the journal was left behind";
}

TEST(WriteDataFile, AFileWithSeveralNamesIsWrittenInPlaceSoEveryNameSeesTheNewContent) {
  TempDir dir, state;
  test::ScopedEnv stateHome("XDG_STATE_HOME", state.path());
  WriteFile(dir / "cadastro.xml", std::string("old content, longer than the new"));
  // Both names share one inode. Renaming a new file over the first would leave the second with the
  // old bytes.
  ASSERT_EQ(link((dir / "cadastro.xml").c_str(), (dir / "backup-name").c_str()), 0);
  FaultyFileSystem fs;
  WriteDataFile(fs, dir / "cadastro.xml", Bytes("new"));
  EXPECT_EQ(Text(ReadFile(dir / "cadastro.xml")), "new");
  EXPECT_EQ(Text(ReadFile(dir / "backup-name")), "new");
  // No temporary file: only the journal, in the state folder, gone again.
  ASSERT_EQ(fs.created.size(), 1u);
  // rfind with position 0 matches only at the start, which makes it a prefix test.
  EXPECT_EQ(fs.created[0].rfind(state / "cadastro/", 0), 0u) << fs.created[0];
  EXPECT_EQ(test::Listing(state / "cadastro"), "");
  EXPECT_EQ(dir.Listing(), "backup-name\ncadastro.xml\n");
}

TEST(WriteDataFile, AStepFailingInPlaceIsReportedAndTheOldBytesSurvive) {
  const std::string previous = "previous";
  // The journal: a header of six words, the old bytes, their hash.
  const size_t journal = 48 + previous.size() + 8;
  struct Case {
    const char* what;
    std::string content;
    void (*arrange)(FaultyFileSystem&, size_t journal);
    const char* reason;
  } cases[] = {
      {"the journal cannot be written", "new", [](FaultyFileSystem& fs, size_t) { fs.failWriteAfterBytes = 1; },
       "No space left on device"},
      {"no room for the longer content", "new and much longer than before",
       [](FaultyFileSystem& fs, size_t) { fs.failFallocateWith = ENOSPC; }, "No space left on device"},
      // Halfway through the overwrite, and the putting back fails as well:
      // the journal stays, and the next reading puts the old bytes back.
      {"a write halfway", "new content", [](FaultyFileSystem& fs, size_t j) { fs.failWriteAfterBytes = j + 4; },
       "No space left on device"},
      {"fsync", "new", [](FaultyFileSystem& fs, size_t) { fs.failFsyncWith = EIO; }, "Input/output error"},
      {"truncate", "new", [](FaultyFileSystem& fs, size_t) { fs.failFtruncateWith = EIO; }, "Input/output error"},
  };
  TempDir state;
  test::ScopedEnv stateHome("XDG_STATE_HOME", state.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteWithTwoNames(dir, previous));
    FaultyFileSystem fs;
    c.arrange(fs, journal);
    try {
      WriteDataFile(fs, dir / "cadastro.xml", Bytes(c.content));
      FAIL() << "no error";
    } catch (const EWriteError& e) {
      EXPECT_EQ(e.Message(), "Cannot write file " + (dir / "cadastro.xml") + ": " + c.reason);
    }
    // This read comes before the plain ones below because it is the step that restores the old
    // bytes after the halfway case. It goes through the other name and a working file system, as a
    // later start of the program might.
    const RegisterRead read = ReadRegisterFile(FileSystem::Posix(), dir / "other");
    ASSERT_TRUE(read.content);
    EXPECT_EQ(Text(*read.content), previous);
    EXPECT_EQ(Text(ReadFile(dir / "cadastro.xml")), previous);
    EXPECT_EQ(dir.Listing(), "cadastro.xml\nother\n");
    // All cases share one state folder, so each must leave it without a journal.
    EXPECT_EQ(test::Listing(state / "cadastro"), "");
  }
}

// A content handed over in many pieces is measured on its first pass and
// written on its second; where the file system has no fallocate, the room
// of a longer content is taken with zeros that the content then covers.
TEST(DataFileWriterInPlace, AContentInPiecesIsWrittenWholeOnTheSecondPass) {
  TempDir dir, state;
  test::ScopedEnv stateHome("XDG_STATE_HOME", state.path());
  ASSERT_NO_FATAL_FAILURE(WriteWithTwoNames(dir, "short old content"));
  std::string expected;
  // Grows to at least 3 MiB, which makes 48 or more pieces of 64 KiB. The numbered lines differ
  // from each other, so a lost or repeated piece changes the text.
  for (int i = 0; expected.size() < 3u * 1024 * 1024; ++i) expected += "piece " + std::to_string(i) + "\n";
  // An error of 0 leaves fallocate working; EOPNOTSUPP forces the way that fills the room with
  // zeros first.
  for (int fallocateError : {0, EOPNOTSUPP}) {
    SCOPED_TRACE(fallocateError ? "no fallocate" : "fallocate");
    FaultyFileSystem fs;
    fs.failFallocateWith = fallocateError;
    int passes = 0;
    DataFileWriter writer(fs, dir / "cadastro.xml");
    writer.Save([&](const PieceSink& put) {
      ++passes;
      for (size_t at = 0; at < expected.size(); at += 65536)
        put(reinterpret_cast<const uint8_t*>(expected.data()) + at, std::min<size_t>(65536, expected.size() - at));
    });
    // One pass measures and one writes, so the callback must be able to produce the same content
    // twice.
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(Text(ReadFile(dir / "other")), expected);
    EXPECT_EQ(test::Listing(state / "cadastro"), "");
    // The file now holds `expected`, so the text is lengthened to make the second round need extra
    // room as well.
    expected += "and longer again\n";
  }
}

// The second pass must hand over what the first measured: otherwise, or
// when it fails, the old bytes are put back and the failure passed on.
TEST(DataFileWriterInPlace, ASecondPassThatFailsOrDiffersLeavesTheOldBytes) {
  // Longer than every new content below, so that a file not fully restored would differ in its
  // length or its first bytes.
  const std::string previous = "the previous register, longer than any new one";
  struct Case {
    const char* what;
    std::function<void(const PieceSink&, int pass)> content;
    const char* message;
  } cases[] = {
      {"another content the second time",
       [](const PieceSink& put, int pass) { put(reinterpret_cast<const uint8_t*>(pass == 1 ? "aaaa" : "bbbb"), 4); },
       "Cannot write file %s: Input/output error"},
      {"a shorter content the second time",
       [](const PieceSink& put, int pass) { put(reinterpret_cast<const uint8_t*>("aaaa"), pass == 1 ? 4 : 2); },
       "Cannot write file %s: Input/output error"},
      {"a rendering failing halfway",
       [](const PieceSink& put, int pass) {
         put(reinterpret_cast<const uint8_t*>("aaaa"), 4);
         // By now the second pass has handed over four of the eight bytes measured in the first.
         // The exception must arrive with its own message, not as a write error.
         if (pass == 2) throw EDBClient("the rendering failed", DS_EINTERNAL);
         put(reinterpret_cast<const uint8_t*>("aaaa"), 4);
       },
       "the rendering failed"},
  };
  TempDir state;
  test::ScopedEnv stateHome("XDG_STATE_HOME", state.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(WriteWithTwoNames(dir, previous));
    FaultyFileSystem fs;
    DataFileWriter writer(fs, dir / "cadastro.xml");
    int pass = 0;
    std::string message;
    try {
      // The pass number is kept outside the callback and raised on each call, so a case can behave
      // differently the second time.
      writer.Save([&](const PieceSink& put) { c.content(put, ++pass); });
    } catch (const Exception& e) {
      // Caught by the base class because the cases raise different exceptions. If nothing is
      // thrown the message stays empty and the comparison below fails.
      message = e.Message();
    }
    std::string expected = c.message;
    // Only messages with a placeholder receive the path; the rendering's own message is compared
    // as it stands.
    if (const size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, dir / "cadastro.xml");
    EXPECT_EQ(message, expected);
    EXPECT_EQ(Text(ReadFile(dir / "other")), previous);
    EXPECT_EQ(test::Listing(state / "cadastro"), "");
  }
}

TEST(WriteDataFile, TheTemporaryFileIsCreatedNoWiderThanTheDataFile) {
  // Under the umask of 022 the three existing modes pass unchanged, and a missing file leads to
  // 0666 without 022, which is 0644. The mode at creation can therefore equal the final one, and
  // no moment remains in which the temporary file is readable by more users than the data file.
  struct Case {
    mode_t file;  // 0: no data file yet
    mode_t created;
  } cases[] = {{0600, 0600}, {0640, 0640}, {0644, 0644}, {0, 0644}};
  const mode_t old = umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    if (c.file) {
      WriteFile(dir / "cadastro.xml", std::string("old"));
      chmod((dir / "cadastro.xml").c_str(), c.file);
    }
    FaultyFileSystem fs;
    WriteDataFile(fs, dir / "cadastro.xml", Bytes("new"));
    // Fatal, because the next check reads the first element.
    ASSERT_EQ(fs.createdModes.size(), 1u);
    EXPECT_EQ(fs.createdModes[0], c.created);
    EXPECT_EQ(fs.fchmods, 0);  // never changed afterwards
    EXPECT_EQ(test::StatOf(dir / "cadastro.xml").st_mode & 07777, c.created);
  }
  umask(old);
}

TEST(WriteDataFile, BitsTheUmaskTookAwayAreSetAgainAndAFailureThereRemovesTheNewFile) {
  const mode_t old = umask(022);
  for (int fail : {0, EPERM}) {
    SCOPED_TRACE(fail);
    TempDir dir;
    WriteFile(dir / "cadastro.xml", std::string("old"));
    // 0666 cannot survive the umask of 022: the temporary file starts as 0644 and needs an fchmod
    // to regain the group and other write bits. That makes fchmod a step that can fail.
    chmod((dir / "cadastro.xml").c_str(), 0666);
    FaultyFileSystem fs;
    fs.failFchmodWith = fail;
    try {
      WriteDataFile(fs, dir / "cadastro.xml", Bytes("new"));
      // Reached only when the save succeeded, which is right for the round with error 0 and a
      // failure for EPERM.
      EXPECT_EQ(fail, 0) << "no error";
    } catch (const EWriteError& e) {
      EXPECT_EQ(e.Message(), "Cannot write file " + (dir / "cadastro.xml") + ": Operation not permitted");
    }
    EXPECT_EQ(fs.createdModes, std::vector<mode_t>{0644});
    EXPECT_EQ(Text(ReadFile(dir / "cadastro.xml")), fail ? "old" : "new");
    // Holds in both rounds: after success the bits were set again on the new file, and after the
    // failure the old file is still there.
    EXPECT_EQ(test::StatOf(dir / "cadastro.xml").st_mode & 07777, 0666u);
    EXPECT_EQ(dir.Listing(), "cadastro.xml\n");
  }
  umask(old);
}

TEST(WriteDataFile, LeftoversOfSavesWhoseProcessEndedAreRemoved) {
  // A process id that surely runs no more: a child that ended and was reaped.
  const pid_t child = fork();
  // _exit ends the child at once, without running the exit handlers and buffered output it
  // inherited from the test program.
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  // Until it is waited for, an ended child keeps its process id and would still seem to exist.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child);

  TempDir dir;
  WriteFile(dir / "cadastro.xml", std::string("old"));
  // The name carries the data file's name, the id of the saving process and a number. It is
  // removed only if all of it fits and that process is gone; the names in `kept` each break one of
  // these conditions.
  const std::string leftover = ".cadastro.xml.tmp-" + dead + "-0";
  const std::vector<std::string> kept = {
      ".cadastro.xml.tmp-1-3",            // its process (init) still runs
      ".other.xml.tmp-" + dead + "-0",    // another data file's
      ".cadastro.xml.tmp-" + dead + "-x", // not of the pattern
      "cadastro.xml.tmp-" + dead + "-0",
  };
  WriteFile(dir / leftover, std::string("a whole copy"));
  for (const std::string& name : kept) WriteFile(dir / name, std::string("kept"));
  mkdir((dir / (".cadastro.xml.tmp-" + dead + "-1")).c_str(), 0755);  // not a file

  WriteDataFile(FileSystem::Posix(), dir / "cadastro.xml", Bytes("new"));
  EXPECT_FALSE(Exists(dir / leftover));
  for (const std::string& name : kept) EXPECT_TRUE(Exists(dir / name)) << name;
  EXPECT_TRUE(Exists(dir / (".cadastro.xml.tmp-" + dead + "-1")));
  EXPECT_EQ(Text(ReadFile(dir / "cadastro.xml")), "new");
}

TEST(WriteDataFile, AStepFailingAfterCreationLeavesThePreviousFileWhole) {
  const std::string content = "the new content of the data file";
  struct Case {
    const char* what;
    // Lambdas without captures convert to plain function pointers, so the content's size has to
    // come in as a parameter.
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
    // Renaming is the last step that can fail here, so the old file must be untouched in every
    // case, whichever step broke off.
    EXPECT_EQ(Text(ReadFile(dir / "cadastro.xml")), "previous");
    EXPECT_EQ(dir.Listing(), "cadastro.xml\n");
    EXPECT_EQ(fs.created.size(), 1u);  // the temporary file, now gone again
  }
}

TEST(StreamFormForFileName, TheExtensionXmlInAnyCaseChoosesTheXmlForm) {
  // Only the very end of the last path component counts: "cadastro.xml.bak" and "dir.xml/cadastro"
  // are binary, while "/tmp/a.b/c.xml" is XML despite the earlier dot. A name that is nothing but
  // the extension is XML, and an empty name falls back to binary.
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
