// The server's schema version 2 against the real private server: the
// migration of a version-1 register, values checked against their columns,
// a lock no login can hold against the posts, init by the owner only, and
// changes taken once and never over a newer one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PrivateServer.h"
#include "ServerConnection.h"
#include "ServerDesk.h"
#include "ServerErrors.h"
#include "ServerRegister.h"
#include "ServerSchema.h"
#include "ToolRun.h"

namespace cadastro {
namespace {

using test::Clients;
using test::Desk;
using test::Log;
using test::Refusal;
using test::Row;
using test::RunToolWith;
using test::TestDatabase;

// A register of version 1 as desks of that release left it (the version-1
// functions, one value longer than its column, written before the server
// checked), brought to the current version by init.
TEST(ServerMigration, InitBringsAVersion1RegisterUpWithItsRowsAndLog) {
  TestDatabase db(false);
  {
    ServerConnection admin(db.Admin());
    ASSERT_EQ(InitServerSchema(admin, "cadastro_desk", 1), SchemaInit::kCreated);
    ASSERT_EQ(ServerSchemaVersion(admin), 1);
  }
  {
    ServerConnection ana(db.As("desk_ana"));
    ana.Exec("SELECT cadastro.post_insert('Ana', 'Rua 1', 'Rio')");
    ana.Exec("SELECT cadastro.post_insert('Nome de trinta e dois caracteres', NULL, NULL)");
    ana.Exec("SELECT cadastro.post_modify(0, false, false, true, NULL, NULL, 'Recife')");
    ana.Exec("SELECT cadastro.post_delete(1)");
  }
  test::ToolResult init = RunToolWith({"--server", db.Admin(), "init"});
  ASSERT_EQ(init.status, 0) << init.err;
  EXPECT_NE(init.out.find("Brought the register to schema version 3"), std::string::npos) << init.out;
  EXPECT_NE(init.err.find("Stored row 1, column Nome: 32 characters, more than the column's 20"), std::string::npos)
      << init.err;

  Desk bia(db.As("desk_bia"));
  EXPECT_EQ(Clients(bia.table), "Ana|Rua 1|Recife");
  EXPECT_EQ(Log(bia.table), "+0 +1 ~2<0 x1");
  test::ToolResult history = RunToolWith({"--server", db.As("desk_bia"), "history", "ana"});
  EXPECT_NE(history.out.find("desk_ana"), std::string::npos) << history.out;
  test::ToolResult check = RunToolWith({"--server", db.As("desk_bia"), "check"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.err.find("Stored row 1, column Nome: 32 characters"), std::string::npos) << check.err;
  // The version-1 desks' rights went with their functions.
  ServerConnection ana(db.As("desk_ana"));
  EXPECT_NE(Refusal(ana, "INSERT INTO cadastro.rows (nome) VALUES ('x')").find("permission denied"),
            std::string::npos);
  bia.server.PostInsert(bia.table, Row("Bia", nullptr, nullptr));
  EXPECT_EQ(Log(bia.table), "+0 +1 ~2<0 x1 +3");
}

// Every value a desk adds is checked against its column, in characters.
TEST(ServerValues, AValueMustFitItsColumn) {
  TestDatabase db;
  const std::string twentyAccents = [] {
    std::string s;
    for (int i = 0; i < 20; ++i) s += "\xC3\xA3";
    return s;
  }();
  struct Case {
    std::string value;
    const char* stored;  // null: refused
  } cases[] = {
      {"Vinte caracteres ok.", "Vinte caracteres ok."},
      {"Vinte e um caracteres", nullptr},
      {twentyAccents, twentyAccents.c_str()},  // 40 bytes, 20 characters
      {twentyAccents + "a", nullptr},
      {"Ana   ", "Ana"},  // blanks at the end are dropped, as the table drops them
      {"Vinte caracteres ok.   ", "Vinte caracteres ok."},
      {std::string(100000, 'x'), nullptr},
  };
  ServerConnection ana(db.As("desk_ana"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.substr(0, 30));
    try {
      const std::string row =
          ana.Exec("SELECT stored FROM cadastro.post_insert(NULL, NULL, $1, NULL, NULL)", {std::string_view(c.value)})
              .Text(0, 0);
      ASSERT_NE(c.stored, nullptr) << "a value too long was stored";
      EXPECT_EQ(ana.Exec("SELECT nome FROM cadastro.rows WHERE id = $1", {row}).Text(0, 0), c.stored);
    } catch (const EServerError& e) {
      ASSERT_EQ(c.stored, nullptr) << e.what();
      EXPECT_NE(std::string(e.what()).find("does not fit column Nome (at most 20)"), std::string::npos) << e.what();
    }
  }
  EXPECT_NE(Refusal(ana, "SELECT * FROM cadastro.post_modify(NULL, NULL, 0, false, true, false, NULL, "
                         "'Rua de mais de vinte caracteres', NULL)")
                .find("does not fit column Emdereco"),
            std::string::npos);
}

TEST(ServerValues, InitRefusesADatabaseThatIsNotUtf8) {
  ServerConnection super(test::SuperuserConnInfo());
  const std::string name = "latin" + std::to_string(getpid());
  super.Exec(("CREATE DATABASE " + name +
              " ENCODING 'LATIN1' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C' OWNER cadastro_admin")
                 .c_str());
  test::ToolResult init =
      RunToolWith({"--server", test::SuperuserConnInfo() + " dbname=" + name + " user=cadastro_admin", "init"});
  super.Exec(("DROP DATABASE " + name + " WITH (FORCE)").c_str());
  EXPECT_EQ(init.status, 1);
  EXPECT_NE(init.err.find("encoding is LATIN1, not UTF8"), std::string::npos) << init.err;
}

// The posts serialise on a lock that only the register's own roles hold:
// a desk's advisory lock stops nothing, and a lock held too long by the
// owner is a clear refusal, not a hang; readers never wait for it.
TEST(ServerLock, NoDeskCanStopThePostsAndAHeldLockIsAClearRefusal) {
  TestDatabase db;
  ServerConnection bia(db.As("desk_bia"));
  bia.Exec("SELECT pg_advisory_lock(4242001)");
  ServerConnection ana(db.As("desk_ana"));
  ana.Exec("SET statement_timeout = '30s'");  // the old lock would hang here
  {
    // The post's bounded wait leaves the session's own limit as it was.
    ServerConnection::Transaction posting(ana);
    ana.Exec("SET LOCAL lock_timeout = '7s'");
    EXPECT_EQ(Refusal(ana, "SELECT * FROM cadastro.post_insert(NULL, NULL, 'Ana', NULL, NULL)"), "");
    EXPECT_EQ(ana.Exec("SHOW lock_timeout").Text(0, 0), "7s");
    posting.Commit();
  }
  {
    ServerConnection::Transaction holding(bia);
    EXPECT_NE(Refusal(bia, "LOCK TABLE cadastro.change_log IN EXCLUSIVE MODE").find("permission denied"),
              std::string::npos);
  }
  ServerConnection admin(db.Admin());
  ServerConnection::Transaction holding(admin);
  admin.Exec("LOCK TABLE cadastro.change_log IN EXCLUSIVE MODE");
  const std::string refused = Refusal(ana, "SELECT * FROM cadastro.post_insert(NULL, NULL, 'Bia', NULL, NULL)");
  EXPECT_NE(refused.find("The register is busy"), std::string::npos) << refused;
  Desk reader(db.As("desk_bia"));
  EXPECT_EQ(Clients(reader.table), "Ana|-|-");
}

TEST(ServerInit, OnlyTheSchemasOwnerMayRunInit) {
  TestDatabase db;
  test::ToolResult desk = RunToolWith({"--server", db.As("desk_ana"), "init"});
  EXPECT_EQ(desk.status, 1) << desk.out;
  EXPECT_EQ(desk.out, "");
  EXPECT_NE(desk.err.find("belongs to the role cadastro_admin, not to desk_ana: only cadastro_admin may run init"),
            std::string::npos)
      << desk.err;
  test::ToolResult owner = RunToolWith({"--server", db.Admin(), "init"});
  EXPECT_EQ(owner.status, 0) << owner.err;
}

// The answer to a change, as one string: "done", "taken", "gone", "erased", or each
// conflict "conflict Cidade Recife/Natal" ("conflict deleted" for a client
// deleted on the server).
std::string Answered(const ServerPostAnswer& answer) {
  switch (answer.outcome) {
    case ServerPostAnswer::Outcome::kDone: return "done";
    case ServerPostAnswer::Outcome::kTaken: return "taken";
    case ServerPostAnswer::Outcome::kGone: return "gone";
    case ServerPostAnswer::Outcome::kErased: return "erased";
    case ServerPostAnswer::Outcome::kConflict: break;
  }
  std::string text = "conflict";
  for (const ServerConflict& c : answer.conflicts)
    text += c.column.empty() ? " deleted"
                             : " " + c.column + " " + c.serverValue.value_or("-") + "/" + c.deskValue.value_or("-");
  return text;
}

// Ana made a change on log position 1 (the client as added); Bia changed the
// client meanwhile, live. Ana's change is then sent twice under one identity.
TEST(ServerChanges, AChangeIsTakenOnceAndNeverOverANewerOne) {
  enum Bia { kBiaChangesCity, kBiaChangesStreet, kBiaChangesCityAlike, kBiaDeletes };
  enum Ana { kAnaChangesCity, kAnaDeletes };
  struct Case {
    const char* name;
    Bia bia;
    Ana ana;
    size_t base;
    const char* first;
    const char* second;
    const char* clients;
  } cases[] = {
      {"the same cell", kBiaChangesCity, kAnaChangesCity, 1, "conflict Cidade Recife/Natal",
       "conflict Cidade Recife/Natal", "Ana|Rua 1|Recife"},
      {"different cells", kBiaChangesStreet, kAnaChangesCity, 1, "done", "taken", "Ana|Rua 2|Natal"},
      {"the same value", kBiaChangesCityAlike, kAnaChangesCity, 1, "done", "taken", "Ana|Rua 1|Natal"},
      {"the same cell, seen before the change", kBiaChangesCity, kAnaChangesCity, 2, "done", "taken",
       "Ana|Rua 1|Natal"},
      {"deleted at another desk", kBiaDeletes, kAnaChangesCity, 1, "conflict deleted", "conflict deleted", ""},
      {"deleted over a change", kBiaChangesCity, kAnaDeletes, 1, "conflict Cidade Recife/Rio",
       "conflict Cidade Recife/Rio", "Ana|Rua 1|Recife"},
      {"deleted twice", kBiaDeletes, kAnaDeletes, 1, "gone", "gone", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDatabase db;
    Desk bia(db.As("desk_bia"));
    bia.server.PostInsert(bia.table, Row("Ana", "Rua 1", "Rio"));
    switch (c.bia) {
      case kBiaChangesCity: bia.server.PostModify(bia.table, 0, Row("Ana", "Rua 1", "Recife"), {false, false, true}); break;
      case kBiaChangesStreet: bia.server.PostModify(bia.table, 0, Row("Ana", "Rua 2", "Rio"), {false, true, false}); break;
      case kBiaChangesCityAlike: bia.server.PostModify(bia.table, 0, Row("Ana", "Rua 1", "Natal"), {false, false, true}); break;
      case kBiaDeletes: bia.server.PostDelete(bia.table, 0); break;
    }
    ServerRegister ana(db.As("desk_ana"));
    const ServerChangeOrigin origin{"ana-1", c.base};
    auto send = [&] {
      return c.ana == kAnaChangesCity ? ana.SendModify(origin, 0, Row(nullptr, nullptr, "Natal"), {false, false, true})
                                      : ana.SendDelete(origin, 0);
    };
    EXPECT_EQ(Answered(send()), c.first);
    const size_t entries = Desk(db.Admin()).table.LogCount();
    EXPECT_EQ(Answered(send()), c.second);
    Desk check(db.Admin());
    EXPECT_EQ(check.table.LogCount(), entries) << "the second sending wrote again";
    EXPECT_EQ(Clients(check.table), c.clients);
  }
}

TEST(ServerChanges, ABaseBeyondTheLogIsAnotherRegisters) {
  TestDatabase db;
  ServerRegister ana(db.As("desk_ana"));
  try {
    ana.SendInsert({"x", 5}, Row("Ana", nullptr, nullptr));
    FAIL() << "a change made on position 5 of an empty register was taken";
  } catch (const EServerError& e) {
    EXPECT_NE(std::string(e.what()).find("beyond the register's 0 entries"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace cadastro
