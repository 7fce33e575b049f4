// A desk's outbox: the changes kept while the server cannot be reached (a
// real TCP proxy between desk and server stops forwarding), sent once, in
// order, never over a newer change; the outbox file, its checks and its lock;
// cadastro-tool send with --force and --drop; kill -9 during a send.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ClientDataSet.h"
#include "CuttingProxy.h"
#include "DeskTable.h"
#include "EngineLibrary.h"
#include "Exceptions.h"
#include "Field.h"
#include "PrivateServer.h"
#include "ServerConnection.h"
#include "ServerDesk.h"
#include "ServerOutbox.h"
#include "ServerRegister.h"
#include "StateFolderForTest.h"
#include "ToolRun.h"

namespace cadastro {
namespace {

using test::CuttingProxy;
using test::DeskTable;
using test::StateFolderForTest;
using test::TestDatabase;

void Type(TClientDataSet& ds, const char* field, const std::string& text) {
  ds.FieldByName(field)->SetAsString(text);
}

void Add(TClientDataSet& ds, const std::string& nome, const std::string& cidade = "") {
  ds.Append();
  Type(ds, "Nome", nome);
  if (!cidade.empty()) Type(ds, "Cidade", cidade);
  ds.Post();
}

// Looks at the server's word until `done` holds (at most 20 s).
bool LookUntil(TClientDataSet& ds, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    ds.ReceiveAnnouncedChanges();
    usleep(20000);
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

TEST(ServerOutboxFile, KeepsEveryTextAndRefusesAFileItDidNotMake) {
  StateFolderForTest state;
  const ServerOutbox outbox("0a1b2c3d-0000-4000-8000-000000000001", "desk ana");
  EXPECT_EQ(outbox.Path(), state.Path() + "/outbox-0a1b2c3d-0000-4000-8000-000000000001-desk%20ana");
  OutboxChange insert;
  insert.identity = NewChangeIdentity();
  insert.base = 7;
  insert.client = "O'Neil\t\\n";
  insert.values = {std::string("O'Neil\t\\n"), std::string("Rua\n2\r"), std::nullopt};
  OutboxChange modify;
  modify.kind = OutboxChange::Kind::kModify;
  modify.identity = NewChangeIdentity();
  modify.madeBy = insert.identity;
  modify.client = "O'Neil";
  modify.values = {std::nullopt, std::string(""), std::nullopt};
  modify.changed = {false, true, false};
  modify.heldBack = true;
  OutboxChange remove;
  remove.kind = OutboxChange::Kind::kDelete;
  remove.identity = NewChangeIdentity();
  remove.row = 41;
  remove.values = {std::nullopt, std::nullopt, std::nullopt};
  {
    const auto lock = outbox.Lock();
    outbox.Write({insert, modify, remove});
    EXPECT_EQ(outbox.Read(), (std::vector<OutboxChange>{insert, modify, remove}));
  }
  struct stat st {};
  ASSERT_EQ(stat(outbox.Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_NE(insert.identity, modify.identity);

  // What another program put there is never read nor written through.
  const std::string planted = state.Path() + "/planted";
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* refusal;
  };
  const Case cases[] = {
      {"a symbolic link", [&] { ASSERT_EQ(symlink(planted.c_str(), outbox.Path().c_str()), 0); }, "symbolic link"},
      {"a file others can read",
       [&] {
         outbox.Write({insert});
         ASSERT_EQ(chmod(outbox.Path().c_str(), 0644), 0);
       },
       "mode is not 0600"},
      {"a hard link",
       [&] {
         outbox.Write({insert});
         ASSERT_EQ(link(outbox.Path().c_str(), planted.c_str()), 0);
       },
       "hard link"},
      {"another user's file",
       [&] {
         outbox.Write({insert});
         ASSERT_EQ(chown(outbox.Path().c_str(), 65534, 65534), 0);
       },
       "another user"},
      {"a file of another format",
       [&] {
         test::WriteFile(outbox.Path(), "cadastro.xml\n");
         ASSERT_EQ(chmod(outbox.Path().c_str(), 0600), 0);
       },
       "not an outbox"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "another user's file" && geteuid() != 0) continue;
    std::filesystem::remove(outbox.Path());
    std::filesystem::remove(planted);
    c.make();
    try {
      outbox.Read();
      ADD_FAILURE() << "read " << c.what;
    } catch (const EDatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
    }
    EXPECT_FALSE(Exists(planted) && std::string(c.what) == "a symbolic link") << "written through a link";
  }
}

TEST(ServerOutboxFile, TheLockIsWaitedForTenSecondsAtMostThenNamed) {
  StateFolderForTest state;
  const ServerOutbox outbox("0a1b2c3d-0000-4000-8000-000000000002", "desk_ana");
  { const auto lock = outbox.Lock(); }  // makes the lock file
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    const int fd = open((outbox.Path() + ".lock").c_str(), O_RDWR);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
    (void)!write(ready[1], "x", 1);
    pause();
    _exit(0);
  }
  char got = 0;
  ASSERT_EQ(read(ready[0], &got, 1), 1);
  bool told = false;
  const auto start = std::chrono::steady_clock::now();
  try {
    const auto lock = outbox.Lock([&] { told = true; });
    ADD_FAILURE() << "took a lock another program holds";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find(outbox.Path() + ".lock"), std::string::npos) << e.what();
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(told);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  const auto lock = outbox.Lock();  // free again once its holder is gone
  close(ready[0]);
  close(ready[1]);
}

TEST(ServerOutbox, AWindowOpensBesideADamagedOutboxAndSaysSo) {
  TestDatabase db;
  StateFolderForTest state;
  const std::string ana = db.As("desk_ana");
  const ServerOutbox outbox(ServerRegister(ana).Identity(), "desk_ana");
  test::WriteFile(outbox.Path(), "cadastro-outbox 1\tx\nI\tbroken\n");
  ASSERT_EQ(chmod(outbox.Path().c_str(), 0600), 0);
  DeskTable window(ana);
  const std::string notice = window->TakeStoreNotice();
  EXPECT_NE(notice.find(outbox.Path() + " is damaged at line 2"), std::string::npos) << notice;
  EXPECT_EQ(test::ReadFile(outbox.Path()), "cadastro-outbox 1\tx\nI\tbroken\n");
  EXPECT_THROW(window.Close(), ESavedAside);
}

// Ana's desk reaches the server through a proxy that can stop forwarding;
// Bia's desk reaches it directly.
struct TwoDesks {
  TestDatabase db;
  StateFolderForTest state;
  CuttingProxy proxy{db.SocketFolder()};
  std::string anaInfo = proxy.ConnInfoStart() + " dbname=" + db.Name() + " user=desk_ana";
  DeskTable ana{anaInfo};
  DeskTable bia{db.As("desk_bia")};
  std::string OutboxOfAna() {
    for (const auto& entry : std::filesystem::directory_iterator(state.Path()))
      if (entry.path().filename().string().rfind("outbox-", 0) == 0 &&
          entry.path().string().find("desk_ana") != std::string::npos &&
          entry.path().extension() != ".lock" && entry.path().extension() != ".new")
        return entry.path().string();
    return {};
  }
};

TEST(ServerOutbox, ChangesKeptWhileTheWayIsCutAreSentOnceInOrderWhenItOpens) {
  TwoDesks desks;
  TClientDataSet& ana = *desks.ana;
  Add(ana, "Ana", "Rio");
  desks.proxy.Cut();
  // Kept: the grid shows them done, the user is told once.
  Add(ana, "Bia");
  ana.First();
  ana.Edit();
  Type(ana, "Cidade", "Recife");
  ana.Post();
  ana.Last();
  ana.Delete();
  Add(ana, "Caio");
  ana.Last();
  ana.Edit();
  Type(ana, "Cidade", "Natal");
  ana.Post();
  EXPECT_NE(ana.TakeStoreNotice().find("kept on this desk"), std::string::npos);
  EXPECT_EQ(ana.TakeStoreNotice(), "");
  EXPECT_EQ(test::ClientsOnServer(desks.db.Admin()), "Ana|-|Rio");
  EXPECT_FALSE(desks.OutboxOfAna().empty());
  // Meanwhile Bia's change of another cell is no conflict.
  desks.bia->Refresh();
  desks.bia->Edit();
  Type(*desks.bia, "Emdereco", "Rua 1");
  desks.bia->Post();

  desks.proxy.Open();
  const auto opened = std::chrono::steady_clock::now();
  ASSERT_TRUE(LookUntil(ana, [&] { return desks.OutboxOfAna().empty(); })) << "the outbox was not sent";
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
  RecordProperty("sent_after_seconds", std::to_string(seconds));
  EXPECT_EQ(test::ClientsOnServer(desks.db.Admin()), "Ana|Rua 1|Recife; Caio|-|Natal");
  EXPECT_EQ(ana.TakeStoreNotice(), "");
  // The window's rows are the server's again, and it posts at once.
  Add(ana, "Davi");
  EXPECT_TRUE(desks.OutboxOfAna().empty());
  EXPECT_EQ(test::ClientsOnServer(desks.db.Admin()), "Ana|Rua 1|Recife; Caio|-|Natal; Davi|-|-");
  // Each kept change once: Ana's first client, Bia's change, the five kept, Davi.
  ServerConnection admin(desks.db.Admin());
  EXPECT_EQ(admin.Exec("SELECT count(*) FROM cadastro.change_log").Text(0, 0), "8");
}

// A window closed with a row still in edit while the outbox keeps changes:
// whatever the close names as holding that row, once the user has done what
// it says (a window started with the way open, and a push of a copy it
// names), every change is on the server once.
TEST(ServerOutbox, ARowInEditAtACloseBesideKeptChangesReachesTheServerOnce) {
  TwoDesks desks;
  TClientDataSet& ana = *desks.ana;
  desks.proxy.Cut();
  Add(ana, "Bia", "Natal");
  ana.First();
  ana.Edit();
  Type(ana, "Cidade", "Recife");  // left in edit
  std::string keptIn;
  try {
    desks.ana.Close();
    ADD_FAILURE() << "the close said nothing of what it kept";
  } catch (const ESavedAside& kept) {
    keptIn = kept.SideFile();
  }
  desks.proxy.Open();
  { DeskTable next{desks.anaInfo}; }  // its start sends the outbox
  if (std::filesystem::exists(keptIn)) {
    const test::ToolResult pushed = test::RunToolWith({"--server", desks.anaInfo, "push", keptIn});
    EXPECT_EQ(pushed.status, 0) << pushed.err;
  }
  EXPECT_EQ(test::ClientsOnServer(desks.db.Admin()), "Bia|-|Recife");
  ServerConnection admin(desks.db.Admin());
  EXPECT_EQ(admin.Exec("SELECT count(*) FROM cadastro.change_log").Text(0, 0), "2");
}

TEST(ServerOutbox, AChangeOverANewerOneIsHeldBackUntilForcedOrDropped) {
  enum What { kSameCell, kDeleted, kBothAway };
  struct Case {
    const char* what;
    What bia;
    const char* notice;       // what Ana is told
    const char* held;         // the server meanwhile
    const char* resolve;      // --force or --drop
    const char* resolved;     // the server then
  };
  const Case cases[] = {
      {"the same cell changed after the base", kSameCell, "Ana, Cidade: the server holds \"Natal\", this desk \"Recife\"",
       "Ana|-|Natal", "--force", "Ana|-|Recife"},
      {"deleted at another desk", kDeleted, "Ana: deleted on the server meanwhile", "", "--drop", ""},
      {"changed at two desks while both were away", kBothAway,
       "Ana, Cidade: the server holds \"Natal\", this desk \"Recife\"", "Ana|-|Natal", "--drop", "Ana|-|Natal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoDesks desks;
    TClientDataSet& ana = *desks.ana;
    Add(ana, "Ana", "Rio");
    desks.bia->Refresh();
    desks.proxy.Cut();
    ana.Edit();
    Type(ana, "Cidade", "Recife");
    ana.Post();
    TClientDataSet& bia = *desks.bia;
    if (c.bia == kDeleted) {
      bia.Delete();
    } else if (c.bia == kSameCell) {
      bia.Edit();
      Type(bia, "Cidade", "Natal");
      bia.Post();
    } else {
      // Bia's way is cut too; her change is kept, and she sends first.
      CuttingProxy biaProxy(desks.db.SocketFolder());
      DeskTable away(biaProxy.ConnInfoStart() + " dbname=" + desks.db.Name() + " user=desk_bia");
      biaProxy.Cut();
      away->Edit();
      Type(*away, "Cidade", "Natal");
      away->Post();
      biaProxy.Open();
      ASSERT_TRUE(LookUntil(*away, [&] { return test::ClientsOnServer(desks.db.Admin()) == "Ana|-|Natal"; }));
    }
    ana.TakeStoreNotice();
    desks.proxy.Open();
    std::string notice;
    ASSERT_TRUE(LookUntil(ana, [&] {
      notice += ana.TakeStoreNotice();
      return !notice.empty();
    }));
    EXPECT_NE(notice.find(c.notice), std::string::npos) << notice;
    EXPECT_NE(notice.find("send --force"), std::string::npos) << notice;
    EXPECT_EQ(test::ClientsOnServer(desks.db.Admin()), c.held);
    // Held back: a plain send leaves it, and says so, one line each.
    test::ToolResult plain = test::RunToolWith({"--server", desks.anaInfo, "send"});
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.out.find("1 held back"), std::string::npos) << plain.out;
    EXPECT_EQ(test::ClientsOnServer(desks.db.Admin()), c.held);
    test::ToolResult resolved = test::RunToolWith({"--server", desks.anaInfo, "send", c.resolve});
    EXPECT_EQ(resolved.status, 0) << resolved.err;
    EXPECT_EQ(test::ClientsOnServer(desks.db.Admin()), c.resolved);
    EXPECT_TRUE(desks.OutboxOfAna().empty());
  }
  test::ToolResult both = test::RunToolWith({"--server", "host=/nowhere", "send", "--force", "--drop"});
  EXPECT_EQ(both.status, 2) << both.err;
}

// kill -9 at any moment of a send loses nothing and takes nothing twice: 50
// runs, each killing a send of its own outbox at a random moment within the
// time a whole send takes, then carrying it on; a window opening while the
// tool sends takes its turn at the lock.
TEST(ServerOutbox, ASendKilledAtAnyMomentIsCarriedOnAndEachChangeTakenOnce) {
  TestDatabase db;
  StateFolderForTest state;
  const std::string direct = db.As("desk_ana");
  ServerConnection admin(db.Admin());
  const ServerOutbox outbox(ServerRegister(direct).Identity(), "desk_ana");
  constexpr int kClients = 5;
  // A new client and a change of it, for each of kClients, on the server's
  // log position of now.
  auto keep = [&](int run) {
    const size_t base = std::stoul(admin.Exec("SELECT count(*) FROM cadastro.change_log").Text(0, 0));
    std::vector<OutboxChange> kept;
    for (int i = 0; i < kClients; ++i) {
      const std::string name = "Cliente " + std::to_string(run) + "." + std::to_string(i);
      OutboxChange insert;
      insert.identity = NewChangeIdentity();
      insert.base = base;
      insert.client = name;
      insert.values = {name, std::nullopt, std::nullopt};
      OutboxChange modify;
      modify.kind = OutboxChange::Kind::kModify;
      modify.identity = NewChangeIdentity();
      modify.base = base;
      modify.madeBy = insert.identity;
      modify.client = name;
      modify.values = {std::nullopt, std::nullopt, "Cidade " + std::to_string(i)};
      modify.changed = {false, false, true};
      kept.push_back(insert);
      kept.push_back(modify);
    }
    const auto lock = outbox.Lock();
    outbox.Write(kept);
  };
  keep(0);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(test::RunToolWith({"--server", direct, "send"}).status, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  std::mt19937 random(20270103);
  int finished = 0;
  constexpr int kRuns = 50;
  for (int run = 1; run <= kRuns; ++run) {
    keep(run);
    const pid_t sender = fork();
    if (sender == 0) _exit(test::RunToolWith({"--server", direct, "send"}).status);
    usleep(std::uniform_int_distribution<useconds_t>(0, static_cast<useconds_t>(whole.count()))(random));
    kill(sender, SIGKILL);
    int status = 0;
    waitpid(sender, &status, 0);
    if (WIFEXITED(status)) ++finished;
    if (run == kRuns) break;  // the last one is carried on by two at once
    ASSERT_EQ(test::RunToolWith({"--server", direct, "send"}).status, 0);
  }
  RecordProperty("whole_send_microseconds", std::to_string(whole.count()));
  RecordProperty("sends_finished_before_the_kill", std::to_string(finished));
  // The tool and a window at once.
  const pid_t tool = fork();
  if (tool == 0) _exit(test::RunToolWith({"--server", direct, "send"}).status);
  {
    DeskTable window(direct);
    EXPECT_EQ(window->TakeStoreNotice(), "");
  }
  int status = 0;
  waitpid(tool, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(outbox.HoldsChanges());
  // Every client once, changed once.
  ServerResult counts = admin.Exec(
      "SELECT count(*), count(DISTINCT nome), count(*) FILTER (WHERE cidade IS NOT NULL) FROM cadastro.rows");
  EXPECT_EQ(counts.Text(0, 0), std::to_string(2 * kClients * (kRuns + 1)));
  EXPECT_EQ(counts.Text(0, 1), std::to_string(kClients * (kRuns + 1)));
  EXPECT_EQ(counts.Text(0, 2), std::to_string(kClients * (kRuns + 1)));
  EXPECT_EQ(admin.Exec("SELECT count(*) FROM cadastro.change_log").Text(0, 0),
            std::to_string(2 * kClients * (kRuns + 1)));
}

}  // namespace
}  // namespace cadastro
