// The register on a real PostgreSQL server: its schema and rights, push and
// pull, and desks that change the same clients at once.
#include <gtest/gtest.h>
#include <poll.h>

#include <string>
#include <vector>

#include "EngineLibrary.h"
#include "EngineTable.h"
#include "PrivateServer.h"
#include "ServerDesk.h"
#include "ServerConnection.h"
#include "ServerErrors.h"
#include "ServerRegister.h"
#include "ServerSchema.h"
#include "ToolRun.h"

namespace cadastro {
namespace {

using test::ReadFile;
using test::RunToolWith;
using test::ScratchFolder;
using test::Clients;
using test::Desk;
using test::Log;
using test::Row;
using test::TestDatabase;

TEST(ServerSchema, InitCreatesTheCurrentVersionOnceAndNeedsTheDesksRole) {
  TestDatabase db(false);
  ServerConnection admin(db.Admin());
  EXPECT_EQ(ServerSchemaVersion(admin), 0);
  EXPECT_THROW(ServerRegister{db.Admin()}, EServerError);
  try {
    InitServerSchema(admin, "no_such_role");
    FAIL() << "an unknown desks' role was accepted";
  } catch (const EServerError& e) {
    EXPECT_NE(std::string(e.what()).find("no_such_role does not exist"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ServerSchemaVersion(admin), 0) << "the failed init left a schema behind";
  EXPECT_EQ(InitServerSchema(admin, "cadastro_desk"), SchemaInit::kCreated);
  EXPECT_EQ(InitServerSchema(admin, "cadastro_desk"), SchemaInit::kCurrent);
  EXPECT_EQ(ServerSchemaVersion(admin), kServerSchemaVersion);
}

// What each role may do to the history: every statement either refused with
// the given words or done.
TEST(ServerSchema, TheHistoryIsAppendOnly) {
  TestDatabase db;
  Desk ana(db.As("desk_ana"));
  ana.server.PostInsert(ana.table, Row("Ana", "Rua 1", "Rio"));
  struct Case {
    const char* user;
    const char* sql;
    const char* refusal;  // null: allowed
  } cases[] = {
      {"desk_ana", "UPDATE cadastro.change_log SET kind = 3", "permission denied"},
      {"desk_ana", "DELETE FROM cadastro.change_log", "permission denied"},
      {"desk_ana", "UPDATE cadastro.rows SET nome = 'x'", "permission denied"},
      {"desk_ana", "DELETE FROM cadastro.rows", "permission denied"},
      {"desk_ana", "TRUNCATE cadastro.rows CASCADE", "permission denied"},
      {"desk_ana", "UPDATE cadastro.columns SET width = 99", "permission denied"},
      {"desk_ana", "DROP TABLE cadastro.change_log", "must be owner"},
      {"desk_bia", "SELECT count(*) FROM cadastro.change_log", nullptr},
      {"desk_bia", "SELECT cadastro.post_insert(NULL, NULL, 'Bia', NULL, NULL)", nullptr},
      // A desk writes through the post functions only, and takes no lock of its own.
      {"desk_bia", "INSERT INTO cadastro.change_log (kind, row_id) VALUES (3, 0)", "permission denied"},
      {"desk_bia", "INSERT INTO cadastro.rows (nome) VALUES ('orphan')", "permission denied"},
      {"desk_bia", "SELECT cadastro.lock_log()", "permission denied"},
      // The owner's raw entry must fit the register: row 0 is current, row 9 no row.
      {"cadastro_admin", "INSERT INTO cadastro.change_log (kind, row_id) VALUES (3, 9)", "foreign key"},
      {"cadastro_admin", "INSERT INTO cadastro.change_log (kind, row_id) VALUES (1, 0)", "older than a row"},
      {"cadastro_admin", "INSERT INTO cadastro.rows (nome) VALUES ('orphan')", "without a change-log entry"},
      // Even the owner cannot rewrite it without first dropping the guard.
      {"cadastro_admin", "UPDATE cadastro.change_log SET kind = 1", "kept whole"},
      {"cadastro_admin", "DELETE FROM cadastro.rows", "kept whole"},
      {"cadastro_admin", "TRUNCATE cadastro.change_log", "kept whole"},
  };
  for (const Case& c : cases) {
    ServerConnection connection(db.As(c.user));
    try {
      connection.Exec(c.sql);
      EXPECT_EQ(c.refusal, nullptr) << c.user << ": " << c.sql << " was allowed";
    } catch (const EServerError& e) {
      ASSERT_NE(c.refusal, nullptr) << c.user << ": " << c.sql << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << c.sql << ": " << e.what();
    }
  }
  Desk check(db.As("desk_bia"));
  EXPECT_EQ(Log(check.table), "+0 +1");
}

// Texts that would change a statement if pasted into it, and every kind of
// change, go to the server and come back byte for byte.
TEST(ServerPushPull, AFileRegisterComesBackByteForByte) {
  TestDatabase db;
  ScratchFolder folder;
  const std::string file = folder.Path("cadastro.xml");
  {
    Register reg = Register::Open(file);
    EngineTable& t = reg.Table();
    const ds_row a = t.Insert(Row("O'Brien", "Rua; DROP TABLE x;--", "C:\\dir\\"));
    t.Insert(Row("\"quoted\" $1 $$", nullptr, "tab\there"));
    const ds_row c = t.Insert(Row("São João 😀", "line\nbreak", ""));
    t.Modify(a, Row("O'Brien", "Rua 2", "\\N"));
    t.Delete(c);
    reg.Save();
  }
  const std::string original = ReadFile(file);
  test::ToolResult pushed = RunToolWith({"--server", db.Admin(), "push", file});
  ASSERT_EQ(pushed.status, 0) << pushed.err;
  test::ToolResult again = RunToolWith({"--server", db.Admin(), "push", file});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("No change sent: " + file + " holds no change beyond"), std::string::npos) << again.out;

  test::ToolResult pulled = RunToolWith({"--server", db.As("desk_ana"), "pull", "-o", folder.Path("back.xml")});
  ASSERT_EQ(pulled.status, 0) << pulled.err;
  // The same file, with where it left the server recorded.
  const std::string identity = ServerConnection(db.Admin()).Exec("SELECT id FROM cadastro.register").Text(0, 0);
  std::string expected = original;
  expected.replace(expected.find("<params/>"), 9,
                   "<params>\n<param name=\"CADASTRO_SERVER_REGISTER\" value=\"" + identity +
                       "\"/>\n<param name=\"CADASTRO_SERVER_POSITION\" value=\"5\"/>\n</params>");
  EXPECT_EQ(ReadFile(folder.Path("back.xml")), expected);

  Desk ana(db.As("desk_ana"));
  EXPECT_EQ(Clients(ana.table), "O'Brien|Rua 2|\\N; \"quoted\" $1 $$|-|tab\there");
  EXPECT_EQ(Log(ana.table), "+0 +1 +2 ~3<0 x2");
}

TEST(ServerPushPull, ADesksRoleMayNotPush) {
  TestDatabase db;
  ScratchFolder folder;
  test::WriteRegister(folder.Path("cadastro.xml"), {{"Ana", "Rua 1", "Rio"}});
  test::ToolResult pushed = RunToolWith({"--server", db.As("desk_ana"), "push", folder.Path("cadastro.xml")});
  EXPECT_EQ(pushed.status, 1);
  EXPECT_NE(pushed.err.find("permission denied"), std::string::npos) << pushed.err;
  EXPECT_TRUE(ServerRegister(db.Admin()).IsEmpty());
}

// A desk's copy written beside (the server gone at its close) carries its
// own changes beyond the point where it left the server; push sends just
// those, even when another desk made a change of the same number meanwhile.
TEST(ServerPushPull, PushSendsOnlyTheChangesBeyondTheServersRegister) {
  TestDatabase db;
  ScratchFolder folder;
  {
    Desk admin(db.Admin());
    admin.server.PostInsert(admin.table, Row("Ana", "Rua 1", "Rio"));
  }
  const std::string copy = folder.Path("copy.xml");
  ASSERT_EQ(RunToolWith({"--server", db.As("desk_ana"), "pull", "-o", copy}).status, 0);
  {
    Register reg = Register::Open(copy);
    reg.Table().Insert(Row("Novo", nullptr, nullptr));
    reg.Table().Modify(0, Row("Ana", "Rua 1", "Recife"));
    reg.Save();
  }
  {
    Desk bia(db.As("desk_bia"));
    bia.server.PostInsert(bia.table, Row("Bia", nullptr, nullptr));  // row 1 on the server too
    bia.server.PostModify(bia.table, 0, Row("Ana", "Rua 9", "Rio"), {false, true, false});
  }
  test::ToolResult pushed = RunToolWith({"--server", db.As("desk_ana"), "push", copy});
  ASSERT_EQ(pushed.status, 0) << pushed.err;
  EXPECT_NE(pushed.out.find("Sent 2 changes"), std::string::npos) << pushed.out;
  Desk check(db.Admin());
  EXPECT_EQ(Clients(check.table), "Ana|Rua 9|Recife; Bia|-|-; Novo|-|-");
  EXPECT_EQ(Log(check.table), "+0 +1 ~2<0 +3 ~4<2");

  test::WriteRegister(folder.Path("other.xml"), {{"Zeca", "Rua 2", "Natal"}});
  test::ToolResult refused = RunToolWith({"--server", db.As("desk_ana"), "push", folder.Path("other.xml")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("records no position"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("added:   Zeca | Rua 2 | Natal"), std::string::npos) << refused.err;
  Desk unchanged(db.Admin());
  EXPECT_EQ(Log(unchanged.table), "+0 +1 ~2<0 +3 ~4<2");
}

// Two desks that loaded the same register post changes of the same client.
TEST(ServerDesks, ChangesOfOneClientAtTwoDesks) {
  struct Case {
    const char* name;
    std::vector<bool> anaChanges;  // the cells Ana changes, to "A"
    std::vector<bool> biaChanges;  // then Bia, to "B"; empty: Bia deletes
    bool anaDeletesFirst;
    const char* clients;
    const char* log;
  } cases[] = {
      {"different cells", {true, false, false}, {false, false, true}, false, "A|Rua 1|B", "+0 ~1<0 ~2<1"},
      {"the same cell", {false, true, false}, {false, true, false}, false, "Ana|B|Rio", "+0 ~1<0 ~2<1"},
      {"deleted, then changed", {}, {true, false, false}, true, "B|Rua 1|Rio", "+0 x0 +1"},
      {"changed, then deleted", {true, false, false}, {}, false, "", "+0 ~1<0 x1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDatabase db;
    {
      Desk admin(db.Admin());
      admin.server.PostInsert(admin.table, Row("Ana", "Rua 1", "Rio"));
    }
    Desk ana(db.As("desk_ana"));
    Desk bia(db.As("desk_bia"));
    if (c.anaDeletesFirst)
      ana.server.PostDelete(ana.table, 0);
    else
      ana.server.PostModify(ana.table, 0, Row("A", "A", "A"), c.anaChanges);
    // Bia still shows row 0 as it was loaded.
    if (c.biaChanges.empty())
      bia.server.PostDelete(bia.table, 0);
    else
      bia.server.PostModify(bia.table, 0, Row(c.biaChanges[0] ? "B" : "Ana", c.biaChanges[1] ? "B" : "Rua 1",
                                             c.biaChanges[2] ? "B" : "Rio"),
                            c.biaChanges);
    EXPECT_EQ(Clients(bia.table), c.clients);
    EXPECT_EQ(Log(bia.table), c.log);
    EXPECT_TRUE(ana.server.CatchUp(ana.table));
    EXPECT_EQ(Clients(ana.table), c.clients);
    EXPECT_FALSE(ana.server.CatchUp(ana.table));
  }
}

TEST(ServerDesks, AnotherDesksPostIsNotified) {
  TestDatabase db;
  Desk ana(db.As("desk_ana"));
  Desk bia(db.As("desk_bia"));
  ana.server.Listen();
  EXPECT_FALSE(ana.server.TakeNotifications());
  bia.server.PostInsert(bia.table, Row("Bia", nullptr, nullptr));
  pollfd watched{ana.server.Socket(), POLLIN, 0};
  ASSERT_EQ(poll(&watched, 1, 10000), 1) << "no notification within 10 s";
  EXPECT_TRUE(ana.server.TakeNotifications());
  EXPECT_TRUE(ana.server.CatchUp(ana.table));
  EXPECT_EQ(Clients(ana.table), "Bia|-|-");
}

TEST(ServerConnection, ErrorsSayWhatHappened) {
  TestDatabase db;
  ServerConnection ana(db.As("desk_ana"));
  const std::string nul("a\0b", 3);
  EXPECT_THROW(ana.Exec("SELECT $1::text", {std::string_view(nul)}), EServerError);
  EXPECT_EQ(ana.Exec("SELECT $1::text", {"it's; \\ $$"}).Text(0, 0), "it's; \\ $$");
  for (const std::string& withPassword : {db.As("desk_ana") + " password=secret",
                                          std::string("postgresql://desk_ana:secret@localhost/x")}) {
    try {
      ServerConnection refused(withPassword);
      FAIL() << "a password on the command line was taken: " << withPassword;
    } catch (const EServerError& e) {
      EXPECT_NE(std::string(e.what()).find("~/.pgpass"), std::string::npos) << e.what();
    }
  }
  try {
    ServerConnection nowhere("host=/nonexistent/folder dbname=x");
    FAIL() << "connected to nothing";
  } catch (const EServerUnreachable& e) {
    EXPECT_EQ(std::string(e.what()).rfind("The server cannot be reached: ", 0), 0u) << e.what();
  }
}

// The tool on a server: import as a desk, history with the date and user.
TEST(ServerTool, ImportAndHistoryOnTheServer) {
  TestDatabase db;
  ScratchFolder folder;
  test::WriteFile(folder.Path("novos.csv"), "Nome,Emdereco,Cidade\r\nBeatriz,\"Rua do Sol, 9\",Recife\r\n");
  test::ToolResult imported = RunToolWith({"--server", db.As("desk_bia"), "import", folder.Path("novos.csv")});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_NE(imported.out.find("the server's register; it holds 1 client now"), std::string::npos)
      << imported.out;
  test::ToolResult history = RunToolWith({"--server", db.As("desk_ana"), "history", "bea"});
  ASSERT_EQ(history.status, 0) << history.err;
  EXPECT_NE(history.out.find("added    20"), std::string::npos) << history.out;
  EXPECT_NE(history.out.find("  desk_bia  Beatriz | Rua do Sol, 9 | Recife"), std::string::npos) << history.out;
  test::ToolResult check = RunToolWith({"--server", db.As("desk_ana"), "check"});
  EXPECT_NE(check.out.find("clients:      1"), std::string::npos) << check.out;
  test::ToolResult init = RunToolWith({"init"});
  EXPECT_EQ(init.status, 2) << init.err;
}

}  // namespace
}  // namespace cadastro
