// push of a desk's copy into a register with clients, against the real
// private server: the copy records where it left the server (pull writes
// it), only what follows is sent, each change once, never over a newer
// one, and a copy whose history differs before that point sends nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "PrivateServer.h"
#include "ServerConnection.h"
#include "ServerDesk.h"
#include "ServerRegister.h"
#include "ToolRun.h"

namespace cadastro {
namespace {

using test::Clients;
using test::Desk;
using test::Log;
using test::ReadFile;
using test::Row;
using test::RunToolWith;
using test::ScratchFolder;
using test::TestDatabase;
using test::WriteFile;

// A register of Ana (changed once) and Bia, and a desk's copy pulled from it.
struct PulledCopy {
  PulledCopy() : copy(folder.Path("copy.xml")) {
    Desk admin(db.Admin());
    admin.server.PostInsert(admin.table, Row("Ana", "Rua 1", "Rio"));
    admin.server.PostInsert(admin.table, Row("Bia", "Rua 2", "Natal"));
    admin.server.PostModify(admin.table, 0, Row("Ana", "Rua 9", "Rio"), {false, true, false});
    EXPECT_EQ(RunToolWith({"--server", db.As("desk_ana"), "pull", "-o", copy}).status, 0);
  }
  // Changes the copy as a window on the file would, and saves it.
  void Change(const std::function<void(EngineTable&)>& change) const {
    Register reg = Register::Open(copy);
    change(reg.Table());
    reg.Save();
  }
  test::ToolResult Push() const { return RunToolWith({"--server", db.As("desk_ana"), "push", copy}); }
  std::string ServerLog() const { return Log(Desk(db.Admin()).table); }

  TestDatabase db;
  ScratchFolder folder;
  std::string copy;
};

TEST(ServerPush, ACopysChangesAreTakenOnceAndNeverOverANewerOne) {
  PulledCopy pulled;
  pulled.Change([](EngineTable& t) {
    t.Insert(Row("Caio", nullptr, nullptr));
    t.Modify(1, Row("Bia", "Rua 2", "Olinda"));  // Bia's city
    t.Modify(2, Row("Ana", "Rua 9", "Belém"));   // Ana's newest version
  });
  {
    // Meanwhile another desk changes Bia's city too, and Ana's street.
    Desk bia(pulled.db.As("desk_bia"));
    bia.server.PostModify(bia.table, 1, Row("Bia", "Rua 2", "Recife"), {false, false, true});
    bia.server.PostModify(bia.table, 2, Row("Ana", "Rua 10", "Rio"), {false, true, false});
  }
  test::ToolResult first = pulled.Push();
  EXPECT_EQ(first.status, 1) << first.err;
  EXPECT_NE(first.out.find("Sent 2 changes"), std::string::npos) << first.out;
  EXPECT_NE(first.err.find("Not sent: the client \"Bia\", column Cidade, holds \"Recife\" on the server, changed since " +
                           pulled.copy + " left it; the file has \"Olinda\"."),
            std::string::npos)
      << first.err;
  Desk check(pulled.db.Admin());
  EXPECT_EQ(Clients(check.table), "Ana|Rua 10|Belém; Bia|Rua 2|Recife; Caio|-|-");
  const std::string log = Log(check.table);
  EXPECT_EQ(log, "+0 +1 ~2<0 ~3<1 ~4<2 +5 ~6<4");

  // The same file again: nothing twice, and the conflict said again.
  test::ToolResult second = pulled.Push();
  EXPECT_EQ(second.status, 1) << second.err;
  EXPECT_NE(second.out.find("No change sent: the server's register has taken the 2 changes of " + pulled.copy +
                            " already."),
            std::string::npos)
      << second.out;
  EXPECT_NE(second.err.find("holds \"Recife\" on the server"), std::string::npos) << second.err;
  EXPECT_EQ(pulled.ServerLog(), log);
}

TEST(ServerPush, ACopyWithNothingNewSendsNothing) {
  PulledCopy pulled;
  test::ToolResult pushed = pulled.Push();
  EXPECT_EQ(pushed.status, 0) << pushed.err;
  EXPECT_NE(pushed.out.find("No change sent: " + pulled.copy + " holds no change beyond"), std::string::npos)
      << pushed.out;
  EXPECT_EQ(pulled.ServerLog(), "+0 +1 ~2<0");
}

// A copy that is not the server's register up to the position it records
// (or records none) is refused whole: nothing of it is sent, whatever it
// holds beyond.
TEST(ServerPush, ACopyWhoseHistoryDiffersBeforeItsPositionIsRefused) {
  struct Case {
    const char* name;
    std::function<void(PulledCopy&)> alter;
    const char* refusal;
  } cases[] = {
      {"an old version renamed",
       [](PulledCopy& p) {
         std::string xml = ReadFile(p.copy);
         xml.replace(xml.find("c0=\"Ana\""), 8, "c0=\"Anita\"");  // row 0, replaced by row 2
         WriteFile(p.copy, xml);
       },
       "differs from the server's before the position it records, at log entry 1, the addition of \"Anita | Rua 1 | Rio\""},
      {"an old version erased in the copy",
       [](PulledCopy& p) { p.Change([](EngineTable& t) { t.BlankRow(0); }); },
       "at log entry 1, the addition of \" |  | \""},
      {"no position recorded",
       [](PulledCopy& p) {
         std::string xml = ReadFile(p.copy);
         xml.erase(xml.find("<params>"), xml.find("</params>") + 9 - xml.find("<params>"));
         WriteFile(p.copy, xml);
       },
       "records no position in the server's register"},
      {"a position beyond the server's log",
       [](PulledCopy& p) {
         std::string xml = ReadFile(p.copy);
         xml.replace(xml.find("value=\"3\""), 9, "value=\"9\"");
         WriteFile(p.copy, xml);
       },
       "records log position 9, beyond the server's 3 entries"},
      {"another register's copy",
       [](PulledCopy& p) {
         TestDatabase other;
         Desk admin(other.Admin());
         const std::string identity = admin.server.Connection().Exec("SELECT id FROM cadastro.register").Text(0, 0);
         std::string xml = ReadFile(p.copy);
         const std::string named = "CADASTRO_SERVER_REGISTER\" value=\"";
         const size_t at = xml.find(named) + named.size();
         xml.replace(at, identity.size(), identity);
         WriteFile(p.copy, xml);
       },
       "comes from another register"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PulledCopy pulled;
    pulled.Change([](EngineTable& t) { t.Insert(Row("Caio", nullptr, nullptr)); });
    c.alter(pulled);
    test::ToolResult pushed = pulled.Push();
    EXPECT_EQ(pushed.status, 1) << pushed.out;
    EXPECT_NE(pushed.err.find(c.refusal), std::string::npos) << pushed.err;
    EXPECT_NE(pushed.err.find("nothing is sent"), std::string::npos) << pushed.err;
    EXPECT_EQ(pulled.ServerLog(), "+0 +1 ~2<0");
  }
}

// The copy that shows no position lists what a person has to enter again.
TEST(ServerPush, ACopyWithoutPositionListsTheClientsItChanges) {
  PulledCopy pulled;
  pulled.Change([](EngineTable& t) {
    t.Insert(Row("Caio", nullptr, nullptr));
    t.Delete(1);
  });
  std::string xml = ReadFile(pulled.copy);
  xml.erase(xml.find("<params>"), xml.find("</params>") + 9 - xml.find("<params>"));
  WriteFile(pulled.copy, xml);
  test::ToolResult pushed = pulled.Push();
  EXPECT_EQ(pushed.status, 1);
  EXPECT_NE(pushed.err.find("entered again in a window:\n  added:   Caio |  | \n  deleted: Bia | Rua 2 | Natal"),
            std::string::npos)
      << pushed.err;
}

// A version erased on the server (pushed so from the office's file) matches
// the text a desk's older copy still holds, and that text never goes back.
TEST(ServerPush, AVersionErasedOnTheServerMatchesAnyTextAndIsNeverSent) {
  TestDatabase db;
  ScratchFolder folder;
  const std::string office = folder.Path("office.xml"), desk = folder.Path("desk.xml");
  {
    Register reg = Register::Open(office);
    reg.Table().Insert(Row("Ana", "Rua Secreta 1", "Rio"));
    reg.Table().Modify(0, Row("Ana", "Rua 2", "Rio"));
    reg.Save();
  }
  WriteFile(desk, ReadFile(office));
  {
    Register reg = Register::Open(office);
    reg.Table().BlankRow(0);
    reg.Save();
  }
  ASSERT_EQ(RunToolWith({"--server", db.Admin(), "push", office}).status, 0);
  {
    Register reg = Register::Open(desk);
    const std::string identity =
        ServerConnection(db.Admin()).Exec("SELECT id FROM cadastro.register").Text(0, 0);
    reg.Table().SetParam(kServerRegisterParam, identity);
    reg.Table().SetParam(kServerPositionParam, "2");
    reg.Table().Modify(1, Row("Ana", "Rua 2", "Recife"));
    reg.Save();
  }
  test::ToolResult pushed = RunToolWith({"--server", db.As("desk_ana"), "push", desk});
  EXPECT_EQ(pushed.status, 0) << pushed.err;
  EXPECT_NE(pushed.out.find("Sent 1 change"), std::string::npos) << pushed.out;
  ServerConnection admin(db.Admin());
  EXPECT_EQ(admin.Exec("SELECT count(*) FROM cadastro.rows WHERE 'Rua Secreta 1' IN (nome, emdereco, cidade)")
                .Text(0, 0),
            "0");
  EXPECT_EQ(Clients(Desk(db.Admin()).table), "Ana|Rua 2|Recife");
}

}  // namespace
}  // namespace cadastro
