// The save of a register that others may have saved meanwhile: each case
// opens a session on a real file, lets "another program" do something to the
// file, saves the session and compares what the folder then holds.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "DataFile.h"
#include "DataFileLock.h"
#include "Exceptions.h"
#include "NewRegister.h"
#include "Packets.h"
#include "RegisterFile.h"
#include "SideFile.h"
#include "TempFileName.h"
#include "TestFiles.h"

namespace cadastro {
namespace {

using test::TempDir;

// A session as a program holds it: what it read, and its table.
struct Session {
  Session(FileSystem& fs, const std::string& name, const std::vector<uint8_t>& startingPacket)
      : table(EngineLibrary::Load()) {
    RegisterRead read = ReadRegisterFile(fs, name);
    stamp = read.stamp;
    table.Load(read.content && !read.content->empty() ? *read.content : startingPacket);
    base = BaseOf(table.Api(), table.Handle());
  }
  void Add(const std::string& name) { table.Insert({name, "Rua " + name, "Recife"}); }
  RegisterSaved Save(FileSystem& fs, const std::string& name) {
    return SaveRegisterFile(fs, name, stamp, table, base);
  }

  EngineTable table;
  FileStamp stamp;
  RegisterBase base;
};

// The visible names of a packet, in stored order.
std::string Names(const std::vector<uint8_t>& packet) {
  EngineTable t(EngineLibrary::Load());
  t.Load(packet);
  std::string out;
  for (size_t p = 0; p < t.ViewCount(); ++p) out += (out.empty() ? "" : " ") + t.Value(t.ViewRow(p), 0).value_or("-");
  return out;
}

TEST(RegisterFile, WhatTheFileBecameDecidesTheSave) {
  const std::vector<uint8_t> sample = test::NamesPacket("Ana Bia", DS_FORM_XML);
  const std::vector<uint8_t> unrelated = test::PacketOf({{"Zeca", "Rua Z", "Natal"}}, DS_FORM_XML);
  std::vector<uint8_t> cutShort = sample;
  cutShort.resize(cutShort.size() / 2);

  struct Case {
    const char* what;
    bool fileAtStart;
    // What another program does while the session runs, in the folder.
    std::function<void(const TempDir&, const std::string& file)> meanwhile;
    const char* saved;     // "written", "merged" or "aside"
    const char* onDisk;    // visible names in cadastro.xml afterwards, when it is a register
    const char* asideText; // the reason in the report, when aside
  } cases[] = {
      {"nothing", true, [](const TempDir&, const std::string&) {}, "written", "Ana Bia Beta", ""},
      {"no file before or after", false, [](const TempDir&, const std::string&) {}, "written", "Ana Bia Beta", ""},
      {"the same bytes written back", true,
       [&](const TempDir& dir, const std::string& file) {
         test::WriteFile(dir / "copy", sample);
         ASSERT_EQ(rename((dir / "copy").c_str(), file.c_str()), 0);
       },
       "written", "Ana Bia Beta", ""},
      {"the file removed", true, [](const TempDir&, const std::string& file) { unlink(file.c_str()); },
       "written", "Ana Bia Beta", ""},
      {"another session's save", true,
       [&](const TempDir&, const std::string& file) {
         Session other(FileSystem::Posix(), file, {});
         other.Add("Alfa");
         other.Save(FileSystem::Posix(), file);
       },
       "merged", "Ana Bia Alfa Beta", ""},
      {"the first save of another session that started from the same packet", false,
       [&](const TempDir&, const std::string& file) {
         Session other(FileSystem::Posix(), file, sample);
         other.Add("Alfa");
         other.Save(FileSystem::Posix(), file);
       },
       "merged", "Ana Bia Alfa Beta", ""},
      {"another register put in its place", true,
       [&](const TempDir&, const std::string& file) { test::WriteFile(file, unrelated); }, "aside", nullptr,
       "it holds fewer rows than were read"},
      {"cut short", true, [&](const TempDir&, const std::string& file) { test::WriteFile(file, cutShort); },
       "aside", nullptr, "it is not a register: "},
      {"emptied", true, [&](const TempDir&, const std::string& file) { test::WriteFile(file, std::string()); },
       "aside", nullptr, "it is empty now"},
      {"a symbolic link to someone else's copy of the same bytes put in its place", true,
       [&](const TempDir& dir, const std::string& file) {
         test::WriteFile(dir / "someone-elses.xml", sample);
         unlink(file.c_str());
         ASSERT_EQ(symlink("someone-elses.xml", file.c_str()), 0);
       },
       "aside", nullptr, "it is a symbolic link now"},
      {"a dangling symbolic link put in its place", true,
       [&](const TempDir&, const std::string& file) {
         unlink(file.c_str());
         ASSERT_EQ(symlink("../outside-the-folder.xml", file.c_str()), 0);
       },
       "aside", nullptr, "it is a symbolic link now"},
      {"a folder put in its place", true,
       [&](const TempDir&, const std::string& file) {
         unlink(file.c_str());
         ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
       },
       "aside", nullptr, "it is a folder now"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string file = dir / "cadastro.xml";
    if (c.fileAtStart) test::WriteFile(file, sample);
    Session session(FileSystem::Posix(), file, sample);
    session.Add("Beta");
    c.meanwhile(dir, file);
    struct stat st;
    const bool regular = stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const std::vector<uint8_t> left = regular ? test::ReadFile(file) : std::vector<uint8_t>();

    std::string saved, aside;
    try {
      saved = session.Save(FileSystem::Posix(), file) == RegisterSaved::kMerged ? "merged" : "written";
    } catch (const ESavedAside& e) {
      saved = "aside";
      aside = e.SideFile();
      EXPECT_NE(std::string(e.what()).find(std::string("(") + c.asideText), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("saved in " + aside), std::string::npos) << e.what();
      // The session's whole register is in the side file, next to the data file.
      EXPECT_EQ(aside.rfind(dir / "cadastro-", 0), 0u) << aside;
      EXPECT_EQ(Names(test::ReadFile(aside)), "Ana Bia Beta");
      // And what the other program left is left exactly as it was.
      struct stat entry;
      ASSERT_EQ(lstat(file.c_str(), &entry), 0);
      if (regular) {
        EXPECT_EQ(test::ReadFile(file), left);
      } else {
        EXPECT_TRUE(S_ISDIR(entry.st_mode) || S_ISLNK(entry.st_mode));
      }
    }
    EXPECT_EQ(saved, c.saved);
    EXPECT_FALSE(test::Exists(dir.path() + "/../outside-the-folder.xml")) << "a file was made outside the folder";
    if (c.onDisk) {
      EXPECT_EQ(Names(test::ReadFile(file)), c.onDisk);
    }
  }
}

TEST(RegisterFile, AFolderThatWasThereAtTheStartIsReportedAsBefore) {
  TempDir dir;
  const std::string file = dir / "cadastro.xml";
  ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
  Session session(FileSystem::Posix(), file, test::NamesPacket("Ana"));
  session.Add("Beta");
  EXPECT_THROW(session.Save(FileSystem::Posix(), file), EFCreateError);
}

TEST(RegisterFile, ASideFileNeverOverwritesAnother) {
  TempDir dir;
  const std::string file = dir / "cadastro.xml";
  test::WriteFile(file, test::NamesPacket("Ana", DS_FORM_XML));
  std::vector<std::string> sides;
  for (int i = 0; i < 3; ++i) {
    Session session(FileSystem::Posix(), file, {});
    session.Add("Beta" + std::to_string(i));
    test::WriteFile(file, std::string("not a register"));
    try {
      session.Save(FileSystem::Posix(), file);
      ADD_FAILURE() << "saved over a foreign file";
    } catch (const ESavedAside& e) {
      sides.push_back(e.SideFile());
    }
    test::WriteFile(file, test::NamesPacket("Ana", DS_FORM_XML));
  }
  // Within one minute the names differ by their count; across a minute's
  // turn, by the minute.
  ASSERT_EQ(sides.size(), 3u);
  EXPECT_NE(sides[0], sides[1]);
  EXPECT_NE(sides[1], sides[2]);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Names(test::ReadFile(sides[i])), "Ana Beta" + std::to_string(i));
}

TEST(SideFile, NamesSayWhen) {
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 18;
  when.tm_hour = 15;
  when.tm_min = 30;
  when.tm_isdst = -1;
  const std::time_t t = std::mktime(&when);
  struct Case {
    const char* name;
    int attempt;
    const char* expected;
  } cases[] = {
      {"cadastro.xml", 1, "cadastro-2026-12-18-1530.xml"},
      {"cadastro.xml", 2, "cadastro-2026-12-18-1530-2.xml"},
      {"dados/Clientes.XML", 1, "dados/Clientes-2026-12-18-1530.XML"},
      {"v1.0/cadastro", 1, "v1.0/cadastro-2026-12-18-1530"},
      {".cadastro", 1, "-2026-12-18-1530.cadastro"},  // the one rule of extensions
  };
  for (const Case& c : cases) EXPECT_EQ(SideFileName(c.name, t, c.attempt), c.expected);
}

// A file system that tells the test when a lock of one kind (LOCK_EX or
// LOCK_SH) is asked for, and when it was granted.
class WatchedFileSystem : public FileSystem {
 public:
  explicit WatchedFileSystem(int kind) : kind_(kind) {}
  std::atomic<bool> granted{false};
  std::atomic<bool> refused{false};  // asked for while someone held it
  int Flock(int fd, int operation) override {
    const bool watched = (operation & kind_) != 0;
    const int result = FileSystem::Flock(fd, operation);
    if (watched && result == 0) granted = true;
    if (watched && result != 0 && errno == EWOULDBLOCK) refused = true;
    return result;
  }
  // Waits until the lock was granted or asked for and refused; true when
  // it was granted.
  bool GrantedOrRefused() const {
    while (!granted && !refused) std::this_thread::yield();
    return granted;
  }

 private:
  const int kind_;
};

TEST(RegisterFile, TwoSavesAtOnceWaitForEachOther) {
  // The test holds the save's lock itself, as a save in progress would,
  // and changes the file meanwhile. A save started then must wait for the
  // lock (it is seen to be refused it, not let through) and, once the lock
  // is released, merge its change onto the file as it was left.
  TempDir dir;
  const std::string file = dir / "cadastro.xml";
  test::WriteFile(file, test::NamesPacket("Ana", DS_FORM_XML));
  WatchedFileSystem watched(LOCK_EX);
  Session b(watched, file, {});
  b.Add("Beta");

  std::thread saving;
  RegisterSaved saved{};
  {
    const DataFileLock held(FileSystem::Posix(), file);
    ASSERT_TRUE(held.Held());
    test::WriteFile(file, test::NamesPacket("Ana Alfa", DS_FORM_XML));
    saving = std::thread([&] { saved = b.Save(watched, file); });
    EXPECT_FALSE(watched.GrantedOrRefused()) << "the save was let through while the lock was held";
  }
  saving.join();
  EXPECT_EQ(saved, RegisterSaved::kMerged);
  EXPECT_EQ(Names(test::ReadFile(file)), "Ana Alfa Beta");
}

TEST(RegisterFile, AFileMadeAnewTakesTheModeAndOwnerReadAtTheStart) {
  // Moved away, removed, or a link left dangling while the session ran:
  // the save makes the file again, as readable as it was and no more.
  struct Case {
    const char* what;
    void (*meanwhile)(const TempDir&, const std::string& file);
  } cases[] = {
      {"removed", [](const TempDir&, const std::string& file) { unlink(file.c_str()); }},
      {"moved away",
       [](const TempDir& dir, const std::string& file) { ASSERT_EQ(rename(file.c_str(), (dir / "moved").c_str()), 0); }},
  };
  const mode_t old = umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (mode_t mode : {0600, 0660}) {
      TempDir dir;
      const std::string file = dir / "cadastro.xml";
      test::WriteFile(file, test::NamesPacket("Ana", DS_FORM_XML));
      ASSERT_EQ(chmod(file.c_str(), mode), 0);
      ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
      Session session(FileSystem::Posix(), file, {});
      session.Add("Beta");
      c.meanwhile(dir, file);
      EXPECT_EQ(session.Save(FileSystem::Posix(), file), RegisterSaved::kWritten);
      const struct stat st = test::StatOf(file);
      EXPECT_EQ(st.st_mode & 07777, mode);
      if (geteuid() == 0) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
      }
      EXPECT_EQ(Names(test::ReadFile(file)), "Ana Beta");
    }
  }
  umask(old);
}

TEST(RegisterFile, NamesPlantedInTheFolderDoNotStopTheSave) {
  // Every temporary name a counter would give this process, and every
  // side-file name of this minute and the next, taken by someone else.
  TempDir dir;
  const std::string file = dir / "cadastro.xml";
  test::WriteFile(file, test::NamesPacket("Ana", DS_FORM_XML));
  Session session(FileSystem::Posix(), file, {});
  session.Add("Beta");
  for (unsigned n = 0; n < 100; ++n)
    test::WriteFile(dir / TempFileName("cadastro.xml", getpid(), n), std::string("planted"));
  EXPECT_EQ(session.Save(FileSystem::Posix(), file), RegisterSaved::kWritten);
  EXPECT_EQ(Names(test::ReadFile(file)), "Ana Beta");

  Session aside(FileSystem::Posix(), file, {});
  aside.Add("Gama");
  const std::time_t now = std::time(nullptr);
  for (std::time_t minute : {now, now + 60})
    for (int attempt = 1; attempt <= 1000; ++attempt)
      test::WriteFile(SideFileName(file, minute, attempt), std::string("planted"));
  test::WriteFile(file, std::string("not a register"));
  try {
    aside.Save(FileSystem::Posix(), file);
    ADD_FAILURE() << "saved over a foreign file";
  } catch (const ESavedAside& e) {
    EXPECT_EQ(Names(test::ReadFile(e.SideFile())), "Ana Beta Gama");
  }
}

TEST(RegisterFile, AReadingWaitsForASaveInProgress) {
  // A save in place overwrites the file where it stands: a start must not
  // read it halfway. The test holds the save's lock itself.
  TempDir dir;
  const std::string file = dir / "cadastro.xml";
  test::WriteFile(file, test::NamesPacket("Ana", DS_FORM_XML));
  WatchedFileSystem watched(LOCK_SH);
  std::thread reader;
  {
    const DataFileLock saving(FileSystem::Posix(), file);
    ASSERT_TRUE(saving.Held());
    reader = std::thread([&] { (void)ReadRegisterFile(watched, file); });
    EXPECT_FALSE(watched.GrantedOrRefused()) << "the reading went on while the save held the lock";
  }
  reader.join();
  EXPECT_TRUE(watched.granted);
}

TEST(RegisterFile, AWindowThatFoundNoRegisterMergesWithOneTheToolCreated) {
  // The window starts from its initial rows; meanwhile cadastro-tool makes
  // a new register from the bare columns and imports a client into it.
  TempDir dir;
  const std::string file = dir / "cadastro.xml";
  const std::vector<uint8_t> initial = test::NamesPacket("Ana Bia", DS_FORM_XML);
  Session window(FileSystem::Posix(), file, initial);
  window.Add("Beta");
  {
    RegisterRead read = ReadRegisterFile(FileSystem::Posix(), file);
    EngineTable tool(EngineLibrary::Load());
    DefineNewRegister(tool);
    tool.Insert({"Importado", "Rua I", "Natal"});
    SaveRegisterFile(FileSystem::Posix(), file, read.stamp, tool, BaseOf(tool.Api(), tool.Handle()));
  }
  EXPECT_EQ(window.Save(FileSystem::Posix(), file), RegisterSaved::kMerged);
  EXPECT_EQ(Names(test::ReadFile(file)), "Importado Ana Bia Beta");
}

TEST(RegisterFile, AFailedMergedSaveKeepsTheMergedRegisterNotTheSessionsOwn) {
  // Another program erased a client while this session was open; the
  // session's merged save then fails. The copy kept in the state folder is
  // the merged register: the session's work on what is on disk, without the
  // texts that were erased there.
  TempDir dir, state;
  const test::ScopedEnv stateHome("XDG_STATE_HOME", state.path());
  const std::string file = dir / "cadastro.xml";
  test::WriteFile(file, test::NamesPacket("Sigilosa Bia", DS_FORM_XML));
  Session window(FileSystem::Posix(), file, {});
  window.Add("Beta");
  {
    Session eraser(FileSystem::Posix(), file, {});
    ASSERT_EQ(eraser.table.Api().ds_delete(eraser.table.Handle(), 0), DS_OK);
    ASSERT_EQ(eraser.table.Api().ds_blank_row(eraser.table.Handle(), 0), DS_OK);
    ASSERT_EQ(eraser.Save(FileSystem::Posix(), file), RegisterSaved::kWritten);
  }
  test::FaultyFileSystem failing;
  failing.failRenameWith = EIO;
  std::string copy;
  try {
    window.Save(failing, file);
    ADD_FAILURE() << "the save did not fail";
  } catch (const Exception& e) {
    (void)test::WithoutKeptCopy(e.Message(), copy);
  }
  ASSERT_FALSE(copy.empty());
  const std::vector<uint8_t> kept = test::ReadFile(copy);
  EXPECT_EQ(Names(kept), "Bia Beta");
  EXPECT_EQ(std::string(kept.begin(), kept.end()).find("Sigilosa"), std::string::npos);
}

TEST(NewRegister, TheWindowsInitialDataHasTheColumnsOfANewRegister) {
  std::ifstream hex(INITIAL_DATA_HEX);
  ASSERT_TRUE(hex) << INITIAL_DATA_HEX;
  std::vector<uint8_t> stored;
  for (std::string line; std::getline(hex, line);)
    for (size_t i = 0; i + 1 < line.size(); i += 2)
      stored.push_back(static_cast<uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
  ASSERT_GT(stored.size(), 4u);
  // The stored form: a 4-byte count, then the packet.
  EngineTable window(EngineLibrary::Load());
  window.Load(std::vector<uint8_t>(stored.begin() + 4, stored.end()));
  EngineTable fresh(EngineLibrary::Load());
  DefineNewRegister(fresh);
  ASSERT_EQ(window.ColumnCount(), fresh.ColumnCount());
  for (int i = 0; i < fresh.ColumnCount(); ++i) {
    const ds_column a = window.Column(i), b = fresh.Column(i);
    EXPECT_STREQ(a.name, b.name);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.attributes, b.attributes);
  }
}

TEST(RegisterFile, TheSaveGoesIntoTheFolderItWasReadFromAndNeverThroughAChangedLink) {
  TempDir dir;
  const std::vector<uint8_t> ana = test::NamesPacket("Ana", DS_FORM_XML);
  ASSERT_EQ(mkdir((dir / "data").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "elsewhere").c_str(), 0755), 0);
  test::WriteFile(dir / "data/cadastro.xml", ana);
  test::WriteFile(dir / "elsewhere/cadastro.xml", ana);

  // The folder is swapped for a link to another folder with the same bytes:
  // the register still goes into the folder it was read from.
  Session session(FileSystem::Posix(), dir / "data/cadastro.xml", {});
  session.Add("Beta");
  ASSERT_EQ(rename((dir / "data").c_str(), (dir / "moved").c_str()), 0);
  ASSERT_EQ(symlink("elsewhere", (dir / "data").c_str()), 0);
  EXPECT_EQ(session.Save(FileSystem::Posix(), dir / "data/cadastro.xml"), RegisterSaved::kWritten);
  EXPECT_EQ(Names(test::ReadFile(dir / "moved/cadastro.xml")), "Ana Beta");
  EXPECT_EQ(test::ReadFile(dir / "elsewhere/cadastro.xml"), ana);

  // A link pointed at another file meanwhile is not written through.
  ASSERT_EQ(symlink("elsewhere/cadastro.xml", (dir / "link.xml").c_str()), 0);
  Session linked(FileSystem::Posix(), dir / "link.xml", {});
  linked.Add("Gama");
  unlink((dir / "link.xml").c_str());
  ASSERT_EQ(symlink("moved/cadastro.xml", (dir / "link.xml").c_str()), 0);
  const std::vector<uint8_t> moved = test::ReadFile(dir / "moved/cadastro.xml");
  try {
    linked.Save(FileSystem::Posix(), dir / "link.xml");
    ADD_FAILURE() << "saved through a changed link";
  } catch (const ESavedAside& e) {
    EXPECT_NE(std::string(e.what()).find("(its symbolic link points elsewhere now)"), std::string::npos) << e.what();
    EXPECT_EQ(Names(test::ReadFile(e.SideFile())), "Ana Gama");
  }
  EXPECT_EQ(test::ReadFile(dir / "moved/cadastro.xml"), moved);
  EXPECT_EQ(test::ReadFile(dir / "elsewhere/cadastro.xml"), ana);
}

// ---- Saves that are refused ------------------------------------------------
// Each keeps the session's register in the state folder and leaves the file
// as it is.

// The report of a save that must be refused, without the sentence naming
// the kept copy, whose path goes into `copy`.
std::string RefusedSave(Session& session, const std::string& file, std::string& copy) {
  try {
    session.Save(FileSystem::Posix(), file);
  } catch (const EWriteError& e) {
    return test::WithoutKeptCopy(e.Message(), copy);
  }
  return "saved";
}

TEST(RegisterFile, ALockHeldByAnotherProgramRefusesTheSaveAfterAWhileSayingSo) {
  TempDir dir;
  const std::string file = dir / "cadastro.xml";
  const std::vector<uint8_t> ana = test::NamesPacket("Ana", DS_FORM_XML);
  test::WriteFile(file, ana);
  Session session(FileSystem::Posix(), file, {});
  session.Add("Beta");
  const DataFileLock other(FileSystem::Posix(), file);
  ASSERT_TRUE(other.Held());
  testing::internal::CaptureStderr();
  std::string copy;
  const std::string report = RefusedSave(session, file, copy);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(report, "Cannot write file " + file + ": it is locked by another program (the lock on " + dir.path() + ")");
  EXPECT_EQ(said, file + " is locked by another program; waiting at most 10 seconds for it.\n");
  EXPECT_EQ(test::ReadFile(file), ana);
  ASSERT_NE(copy, "");
  EXPECT_EQ(Names(test::ReadFile(copy)), "Ana Beta");
}

TEST(RegisterFile, ALockFileThatCannotBeLockedRefusesTheSaveAndNeverFallsBackToTheDataFile) {
  // A folder that cannot be read (0333) has its lock in a lock file. One
  // that another user made first and no one may open, a FIFO or a folder
  // there must not make the save lock the file it replaces, nor block.
  if (geteuid() != 0) GTEST_SKIP() << "planting another user's lock file needs root";
  struct Case {
    const char* what;
    void (*plant)(const std::string& at);
    const char* reading;  // the reading's refusal after "Cannot read file <file>: "; "" when it goes on
    const char* reason;   // after "the lock file <path> "
  } cases[] = {
      {"a lock file no one may open",
       [](const std::string& at) {
         test::WriteFile(at, std::string());
         ASSERT_EQ(chmod(at.c_str(), 0), 0);
       },
       "", "cannot be opened (Permission denied)"},
      {"a FIFO", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0666), 0); }, "is not a regular file",
       "is not a regular file"},
      {"a folder", [](const std::string& at) { ASSERT_EQ(mkdir(at.c_str(), 0777), 0); }, "is not a regular file",
       "is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, state;
    const std::string file = dir / "cadastro.xml";
    const std::string lock = dir / ".cadastro.xml.lock";
    const std::vector<uint8_t> ana = test::NamesPacket("Ana", DS_FORM_XML);
    test::WriteFile(file, ana);
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    c.plant(lock);
    ASSERT_EQ(chmod(dir.path().c_str(), 0333), 0);
    const test::ScopedEnv stateHome("XDG_STATE_HOME", state.path());
    const std::string result = test::RunUnprivileged([&] {
      std::string out;
      try {
        (void)ReadRegisterFile(FileSystem::Posix(), file);
        out = "read; ";
      } catch (const EFOpenError& e) {
        out = e.Message() + "; ";
      }
      EngineTable table(EngineLibrary::Load());
      table.Load(ana);
      const RegisterBase base = BaseOf(table.Api(), table.Handle());
      table.Insert({"Beta", "Rua Beta", "Recife"});
      try {
        SaveRegisterFile(FileSystem::Posix(), file, FileStamp{}, table, base);
        return out + "saved";
      } catch (const EWriteError& e) {
        std::string copy;
        const std::string report = test::WithoutKeptCopy(e.Message(), copy);
        return out + report + (copy.empty() ? " (no copy kept)" : "");
      }
    });
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const std::string read =
        *c.reading ? "Cannot read file " + file + ": the lock file " + lock + " " + c.reading
                   : std::string("read");
    EXPECT_EQ(result, read + "; Cannot write file " + file + ": the lock file " + lock + " " +
                          c.reason);
    EXPECT_EQ(test::ReadFile(file), ana);
  }
}

TEST(RegisterFile, AnotherUsersJournalRefusesTheSave) {
  // Until its owner puts it back, the file may be half that user's save.
  if (geteuid() != 0) GTEST_SKIP() << "making another user's journal needs root";
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
  const std::string file = dir / "cadastro.xml";
  const std::vector<uint8_t> ana = test::NamesPacket("Ana", DS_FORM_XML);
  test::WriteFile(file, ana);
  Session session(FileSystem::Posix(), file, {});
  session.Add("Beta");
  const std::string journal = dir / ".cadastro.xml.journal";
  test::WriteFile(journal, std::string("CDSJRNL2"));
  ASSERT_EQ(chown(journal.c_str(), 65534, 65534), 0);
  std::string copy;
  EXPECT_EQ(RefusedSave(session, file, copy),
            "Cannot write file " + file + ": " + journal + " belongs to user nobody, not to this user; it is the "
            "journal of a save of " + file + " by that user that was cut short, and only `cadastro-tool check` run "
            "by that user puts it back");
  EXPECT_EQ(test::ReadFile(file), ana);
  ASSERT_NE(copy, "");
  EXPECT_EQ(Names(test::ReadFile(copy)), "Ana Beta");
}

TEST(RegisterFile, ASaveInPlaceWithNoPlaceForItsJournalIsRefusedAndTheRegisterKeptWhereItCanBe) {
  // A folder that takes no new file and a home where no state folder can
  // be made: the journal has nowhere to go, and a runtime folder would not
  // outlast the session. The register goes to the temporary folder.
  if (geteuid() != 0) GTEST_SKIP() << "a folder the user may not write needs root to set up";
  TempDir dir, home, temporary;
  const std::string file = dir / "cadastro.xml";
  const std::vector<uint8_t> ana = test::NamesPacket("Ana", DS_FORM_XML);
  test::WriteFile(file, ana);
  ASSERT_EQ(chmod(file.c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  ASSERT_EQ(chmod(home.path().c_str(), 0555), 0);
  const test::ScopedEnv stateHome("XDG_STATE_HOME", home / "state");
  const test::ScopedEnv temporaryFolder("TMPDIR", temporary.path());
  const test::ScopedEnv runtime("XDG_RUNTIME_DIR", "");
  std::string copy;
  const std::string result = test::RunUnprivileged([&] {
    Session session(FileSystem::Posix(), file, {});
    session.Add("Beta");
    return RefusedSave(session, file, copy) + "; " + copy;
  });
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const size_t end = result.find("; ");
  ASSERT_NE(end, std::string::npos) << result;
  EXPECT_EQ(result.substr(0, end), "Cannot write file " + file +
                                       ": a save in place needs a writable state folder for its journal, and " +
                                       home.path() + "/state/cadastro cannot be written (Permission denied)");
  copy = result.substr(end + 2);
  EXPECT_EQ(copy.rfind(temporary / "cadastro-", 0), 0u) << result;
  EXPECT_EQ(test::StatOf(copy).st_mode & 07777, 0600u);
  EXPECT_EQ(Names(test::ReadFile(copy)), "Ana Beta");
  EXPECT_EQ(test::ReadFile(file), ana);
  EXPECT_EQ(dir.Listing(), "cadastro.xml\n");
}

}  // namespace
}  // namespace cadastro
