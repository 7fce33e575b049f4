// The journal of a save in place, as the next reading finds it: applied only
// when it is this user's own and the file stands as that save left it;
// another user's journal, or anything but a regular file at its name,
// refuses the reading; any other journal of ours is set aside, never
// removed, and the file left as it is. The journals are made as a save cut
// short leaves them: written by SaveJournal, and the file then overwritten
// in part.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "ContentDigest.h"
#include "Exceptions.h"
#include "FileStamp.h"
#include "Journals.h"
#include "RegisterFile.h"
#include "SaveJournal.h"
#include "TestFiles.h"

namespace cadastro {
namespace {

using test::LeaveJournal;
using test::Overwrite;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

const char* const kJournal = ".cadastro.xml.journal";

// `pages` pages of 4 KiB of the letter `letter`, and `extra` bytes more.
std::string Pages(char letter, size_t pages, size_t extra = 0) {
  std::string text(pages * kDigestPieceBytes + extra, letter);
  for (size_t at = 0; at < text.size(); at += 1000) text[at] = '\n';
  return text;
}

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The reading's report on standard error, and what it read.
std::string ReadReporting(const std::string& file, std::string& content) {
  testing::internal::CaptureStderr();
  try {
    const RegisterRead read = ReadRegisterFile(FileSystem::Posix(), file);
    content = read.content ? Text(*read.content) : "";
  } catch (...) {
    testing::internal::GetCapturedStderr();
    throw;
  }
  return testing::internal::GetCapturedStderr();
}

// The name the journal was set aside under, "" when there is none.
std::string SetAsideName(const TempDir& dir) {
  const std::string listing = dir.Listing();
  const std::string head = std::string(kJournal) + "-";
  const size_t at = listing.find(head);
  return at == std::string::npos ? "" : listing.substr(at, listing.find('\n', at) - at);
}

TEST(SaveJournal, TheOldBytesComeBackOnlyWhereTheFileStandsAsTheSaveLeftIt) {
  const std::string old = Pages('o', 5, 300);
  struct Case {
    const char* what;
    std::string next;
    size_t overwritten;
    // What happens to the file after the save was cut short.
    std::function<void(const TempDir&, const std::string& file)> after;
    const char* outcome;  // "put back", "done" or "set aside"
  } cases[] = {
      {"cut short after two pages of a shorter content", Pages('n', 3, 10), 2 * kDigestPieceBytes, {}, "put back"},
      {"cut short past the end of the old content", Pages('n', 8), 7 * kDigestPieceBytes, {}, "put back"},
      {"cut short before the first overwrite", Pages('n', 3), 0, {}, "done"},
      {"cut short after the new content was synced", Pages('n', 3, 10), Pages('n', 3, 10).size(), {}, "done"},
      {"a backup copied over it with cp (the same inode)", Pages('n', 8), 3 * kDigestPieceBytes,
       [](const TempDir&, const std::string& file) { WriteFile(file, std::string("a small backup\n")); }, "set aside"},
      {"written over in place with other content of a length in between", Pages('n', 8), kDigestPieceBytes,
       [](const TempDir&, const std::string& file) {
         const int fd = open(file.c_str(), O_WRONLY);
         const std::string other = Pages('x', 1);
         ASSERT_EQ(pwrite(fd, other.data(), other.size(), 2 * kDigestPieceBytes), static_cast<ssize_t>(other.size()));
         close(fd);
       },
       "set aside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string file = dir / "cadastro.xml";
    WriteFile(file, old);
    ASSERT_NO_THROW(LeaveJournal(file, c.next, c.overwritten));
    if (c.after) c.after(dir, file);
    const std::string before = Text(ReadFile(file));
    std::string read;
    const std::string report = ReadReporting(file, read);
    const std::string outcome = c.outcome;
    if (outcome == "put back") {
      EXPECT_EQ(read, old);
      EXPECT_NE(report.find("it is put back as it was before that save, from " + (dir / kJournal)), std::string::npos)
          << report;
      EXPECT_EQ(dir.Listing(), "cadastro.xml\n");
    } else if (outcome == "done") {
      EXPECT_EQ(read, before);
      EXPECT_EQ(report, "");
      EXPECT_EQ(dir.Listing(), "cadastro.xml\n");
    } else {
      // Left as it is; the journal kept under a name of its own.
      EXPECT_EQ(read, before);
      const std::string aside = SetAsideName(dir);
      ASSERT_NE(aside, "") << dir.Listing();
      EXPECT_EQ(dir.Listing(), aside + "\ncadastro.xml\n");
      EXPECT_EQ(report.rfind((dir / kJournal) + " is not applied to " + file + " (", 0), 0u) << report;
      EXPECT_NE(report.find("it is set aside as " + (dir / aside) + ", and " + file + " is left as it is"),
                std::string::npos)
          << report;
    }
  }
}

TEST(SaveJournal, AJournalWrittenForAnotherFileIsNotAppliedThoughItNamesThisFilesInode) {
  // As when a register's folder was removed and a new one got the same
  // inode: the journal's header names this file, its bytes are another's.
  TempDir dir;
  const std::string file = dir / "cadastro.xml";
  const std::string other = dir / "other.xml";
  WriteFile(file, Pages('r', 2));
  WriteFile(other, Pages('o', 3));
  ASSERT_NO_THROW(LeaveJournal(other, Pages('n', 2), 0, file));
  ASSERT_EQ(rename((dir / ".other.xml.journal").c_str(), (dir / kJournal).c_str()), 0);
  std::string read;
  const std::string report = ReadReporting(file, read);
  EXPECT_EQ(read, Pages('r', 2));
  EXPECT_NE(SetAsideName(dir), "") << dir.Listing();
  EXPECT_NE(report.find("is not applied to"), std::string::npos) << report;
}

TEST(SaveJournal, ADamagedJournalIsKeptAndTheFileLeftAsItIs) {
  const std::string old = Pages('o', 4), next = Pages('n', 4);
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>& journal);
  } cases[] = {
      {"cut by one byte", [](std::vector<uint8_t>& j) { j.pop_back(); }},
      {"one byte changed", [](std::vector<uint8_t>& j) { j[j.size() - 3 * kDigestPieceBytes] ^= 1; }},
      {"two bytes appended",
       [](std::vector<uint8_t>& j) {
         j.insert(j.end(), {'x', 'y'});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string file = dir / "cadastro.xml";
    WriteFile(file, old);
    ASSERT_NO_THROW(LeaveJournal(file, next, kDigestPieceBytes));
    std::vector<uint8_t> journal = ReadFile(dir / kJournal);
    c.damage(journal);
    WriteFile(dir / kJournal, journal);
    const std::string before = Text(ReadFile(file));
    std::string read;
    const std::string report = ReadReporting(file, read);
    EXPECT_EQ(read, before);
    const std::string aside = SetAsideName(dir);
    ASSERT_NE(aside, "") << dir.Listing();
    EXPECT_EQ(ReadFile(dir / aside), journal) << "the journal was not kept as it was";
    EXPECT_NE(report.find("If " + file + " does not open, keep that file"), std::string::npos) << report;
  }
}

TEST(SaveJournal, AFileCutWhileItIsComparedWithTheJournalIsReportedSoAndTheJournalKept) {
  TempDir dir;
  const std::string file = dir / "cadastro.xml";
  WriteFile(file, Pages('o', 4));
  ASSERT_NO_THROW(LeaveJournal(file, Pages('n', 4), kDigestPieceBytes));
  const std::vector<uint8_t> journal = ReadFile(dir / kJournal);
  // The journal's header is read first, then its page hashes; the file is
  // cut before its own bytes are read.
  test::FaultyFileSystem fs;
  int reads = 0;
  fs.afterRead = [&] {
    if (++reads == 2) {
      ASSERT_EQ(truncate(file.c_str(), kDigestPieceBytes), 0);
    }
  };
  testing::internal::CaptureStderr();
  try {
    (void)ReadRegisterFile(fs, file);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(report, file + " cannot be compared with " + (dir / kJournal) +
                        " (Input/output error); the journal is kept.\n");
  EXPECT_EQ(ReadFile(dir / kJournal), journal);
}

TEST(SaveJournal, AJournalOfOursThatOthersMayWriteOrWithASecondNameIsSetAsideNotApplied) {
  // Someone else may have written its bytes; it is no longer only ours.
  struct Case {
    const char* what;
    void (*spoil)(const TempDir& dir);
  } cases[] = {
      {"writable by others", [](const TempDir& dir) { ASSERT_EQ(chmod((dir / kJournal).c_str(), 0666), 0); }},
      {"a second name",
       [](const TempDir& dir) { ASSERT_EQ(link((dir / kJournal).c_str(), (dir / "elsewhere").c_str()), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string file = dir / "cadastro.xml";
    WriteFile(file, Pages('o', 3));
    ASSERT_NO_THROW(LeaveJournal(file, Pages('n', 3), kDigestPieceBytes));
    c.spoil(dir);
    const std::string halfway = Text(ReadFile(file));
    std::string read;
    ReadReporting(file, read);
    EXPECT_EQ(read, halfway);
    EXPECT_NE(SetAsideName(dir), "") << dir.Listing();
  }
}

// The earlier layout, without a save id or the hashes of pieces, and
// readable by others, as saves wrote it before.
void LeaveEarlierJournal(const TempDir& dir, const std::string& next, size_t overwritten) {
  const std::string file = dir / "cadastro.xml";
  const std::vector<uint8_t> old = ReadFile(file);
  const struct stat st = test::StatOf(file);
  std::vector<uint8_t> journal = {'C', 'D', 'S', 'J', 'R', 'N', 'L', '1'};
  const auto word = [&](uint64_t value) {
    for (int i = 0; i < 8; ++i) journal.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  word(st.st_dev);
  word(st.st_ino);
  word(old.size());
  word(next.size());
  word(HashOfBytes(reinterpret_cast<const uint8_t*>(next.data()), next.size()));
  journal.insert(journal.end(), old.begin(), old.end());
  word(HashOfBytes(old.data(), old.size()));
  WriteFile(dir / kJournal, journal);
  ASSERT_EQ(chmod((dir / kJournal).c_str(), 0644), 0);
  ASSERT_NO_THROW(Overwrite(file, next, overwritten));
}

TEST(SaveJournal, AJournalOfTheEarlierLayoutIsAppliedOnlyWhereItCanBeChecked) {
  // Without the hashes of the new pieces, a file partly overwritten cannot
  // be told from another file: that journal is set aside. A file holding
  // the new content whole has only its journal removed.
  const std::string old = Pages('o', 3), next = Pages('n', 3);
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "the new content whole" : "partly overwritten");
    TempDir dir;
    WriteFile(dir / "cadastro.xml", old);
    ASSERT_NO_FATAL_FAILURE(LeaveEarlierJournal(dir, next, whole ? next.size() : kDigestPieceBytes));
    const std::string before = Text(ReadFile(dir / "cadastro.xml"));
    std::string read;
    ReadReporting(dir / "cadastro.xml", read);
    EXPECT_EQ(read, before);
    if (whole)
      EXPECT_EQ(dir.Listing(), "cadastro.xml\n");
    else
      EXPECT_NE(SetAsideName(dir), "") << dir.Listing();
  }
}

// A shared folder, as /tmp is: anyone may make a file, only its owner
// remove it.
void MakeShared(const TempDir& dir) { ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0); }

TEST(SaveJournal, AnotherUsersJournalIsNeverAppliedAndKeepsTheRegisterFromBeingRead) {
  if (geteuid() != 0) GTEST_SKIP() << "making another user's journal needs root";
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(MakeShared(dir));
  const std::string file = dir / "cadastro.xml";
  const std::string old = Pages('o', 3);
  WriteFile(file, old);
  ASSERT_EQ(chmod(file.c_str(), 0666), 0);
  // A save by user 65534, cut short.
  ASSERT_NO_THROW(LeaveJournal(file, Pages('n', 3), kDigestPieceBytes));
  ASSERT_EQ(chown((dir / kJournal).c_str(), 65534, 65534), 0);
  const std::string halfway = Text(ReadFile(file));
  const std::vector<uint8_t> journal = ReadFile(dir / kJournal);

  std::string read;
  try {
    ReadReporting(file, read);
    ADD_FAILURE() << "read past another user's journal";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot read file " + file + ": " + (dir / kJournal) +
                               " belongs to user nobody, not to this user; it is the journal of a save of " + file +
                               " by that user that was cut short, and only `cadastro-tool check` run by that user "
                               "puts it back");
  }
  EXPECT_EQ(Text(ReadFile(file)), halfway);
  EXPECT_EQ(ReadFile(dir / kJournal), journal);
  // Its owner puts it back.
  const std::string result = test::RunUnprivileged([&] {
    const RegisterRead back = ReadRegisterFile(FileSystem::Posix(), file);
    return back.content ? Text(*back.content) : std::string("nothing");
  });
  EXPECT_EQ(result, old);
  EXPECT_EQ(dir.Listing(), "cadastro.xml\n");
}

TEST(SaveJournal, AnythingButAJournalOfOursAtItsNameIsRefusedWithoutWaiting) {
  TempDir other;
  const std::string realJournal = other / "journal";
  struct Case {
    const char* what;
    void (*plant)(const std::string& at, const std::string& elsewhere);
    const char* says;  // in the refusal; null: set aside, and the reading goes on
  } cases[] = {
      {"a FIFO", [](const std::string& at, const std::string&) { ASSERT_EQ(mkfifo(at.c_str(), 0666), 0); },
       " is a FIFO, not a journal of a save; remove it"},
      {"a folder", [](const std::string& at, const std::string&) { ASSERT_EQ(mkdir(at.c_str(), 0777), 0); },
       " is a folder, not a journal of a save; remove it"},
      {"a symbolic link",
       [](const std::string& at, const std::string& elsewhere) {
         WriteFile(elsewhere, std::string("CDSJRNL2"));
         ASSERT_EQ(symlink(elsewhere.c_str(), at.c_str()), 0);
       },
       " is a symbolic link, not a journal of a save; remove it"},
      {"another user's huge sparse file",
       [](const std::string& at, const std::string&) {
         WriteFile(at, std::string());
         ASSERT_EQ(truncate(at.c_str(), off_t{1} << 40), 0);
         ASSERT_EQ(chown(at.c_str(), 65534, 65534), 0);
       },
       " belongs to user nobody"},
      // Ours, its header claiming a terabyte of new bytes that the file's
      // first piece would have to match.
      {"our own huge sparse journal",
       [](const std::string& at, const std::string&) {
         std::vector<uint8_t> head = {'C', 'D', 'S', 'J', 'R', 'N', 'L', '2'};
         head.resize(8 + 16 + 7 * 8);
         const uint64_t newSize = uint64_t{1} << 40, pieces = newSize / kDigestPieceBytes;
         const uint64_t words[] = {0, 0, 0, newSize, 0, kDigestPieceBytes, pieces};
         for (size_t w = 0; w < 7; ++w)
           for (int i = 0; i < 8; ++i) head[24 + 8 * w + i] = static_cast<uint8_t>(words[w] >> (8 * i));
         WriteFile(at, head);
         ASSERT_EQ(truncate(at.c_str(), static_cast<off_t>(head.size() + pieces * 8 + 8)), 0);
         ASSERT_EQ(chmod(at.c_str(), 0600), 0);
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (geteuid() != 0 && std::string(c.what).find("another user") != std::string::npos) continue;
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(MakeShared(dir));
    const std::string file = dir / "cadastro.xml";
    WriteFile(file, Pages('r', 2));
    ASSERT_NO_FATAL_FAILURE(c.plant(dir / kJournal, realJournal));
    std::string read;
    if (c.says) {
      try {
        ReadReporting(file, read);
        ADD_FAILURE() << "read past it";
      } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message().rfind("Cannot read file " + file + ": " + (dir / kJournal) + c.says, 0), 0u)
            << e.Message();
      }
    } else {
      ReadReporting(file, read);
      EXPECT_EQ(read, Pages('r', 2));
      EXPECT_NE(SetAsideName(dir), "") << dir.Listing();
    }
    EXPECT_EQ(Text(ReadFile(file)), Pages('r', 2));
    unlink(realJournal.c_str());
  }
}

}  // namespace
}  // namespace cadastro
