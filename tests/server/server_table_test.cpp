// The client table on a register on a real PostgreSQL server: posts and
// deletions written through at once, other desks' changes taken in while
// browsing (never while a row is being changed), Refresh, and a change the
// server never received kept beside at closing.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "ClientDataSet.h"
#include "EngineLibrary.h"
#include "Field.h"
#include "Exceptions.h"
#include "PrivateServer.h"
#include "ServerChoice.h"
#include "ServerConnection.h"
#include "ServerErrors.h"
#include "ServerRegister.h"
#include "ToolRun.h"

namespace cadastro {
namespace {

using test::TestDatabase;

// The table as the grid shows it: "browse | Ana [Bia] Caio" (first column,
// the current row in brackets, "*" while it is being changed).
std::string Shown(const TClientDataSet& ds) {
  std::string out = ds.State() == TDataSetState::dsBrowse ? "browse |"
                    : ds.State() == TDataSetState::dsEdit ? "edit |"
                    : ds.State() == TDataSetState::dsInsert ? "insert |"
                                                             : "inactive |";
  for (int i = 0; i < ds.DisplayCount(); ++i) {
    std::string text = ds.DisplayText(i, 0);
    if (i == ds.DisplayIndex()) text = "[" + text + (ds.State() == TDataSetState::dsBrowse ? "" : "*") + "]";
    out += " " + text;
  }
  return out;
}

// The server's current clients, as another desk loads them: "Ana|Rua 1|Rio; ...".
std::string OnServer(const std::string& conninfo) {
  ServerRegister server(conninfo);
  EngineTable table(EngineLibrary::Load());
  server.Load(table);
  std::string text;
  for (size_t i = 0; i < table.ViewCount(); ++i) {
    if (!text.empty()) text += "; ";
    for (int c = 0; c < 3; ++c) text += (c ? "|" : "") + table.Value(table.ViewRow(i), c).value_or("-");
  }
  return text;
}

// A desk's window table on the server, in a scratch folder of its own (for
// what it writes beside).
class DeskTable {
 public:
  explicit DeskTable(const std::string& conninfo) : owner_(std::make_unique<TComponent>(nullptr)) {
    char folder[] = "/tmp/cadastro-desk.XXXXXX";
    folder_ = mkdtemp(folder);
    ChooseRegisterServer(conninfo);
    table_ = new TClientDataSet(owner_.get());
    table_->SetName("ClientDataSet1");
    table_->SetFileName(folder_ + "/cadastro.xml");
    try {
      table_->Open();
    } catch (...) {
      ChooseRegisterServer("");
      std::system(("rm -rf '" + folder_ + "'").c_str());
      throw;
    }
    ChooseRegisterServer("");
  }
  ~DeskTable() {
    try {
      owner_.reset();
    } catch (...) {
    }
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  TClientDataSet& operator*() { return *table_; }
  TClientDataSet* operator->() { return table_; }
  const std::string& Folder() const { return folder_; }
  // Closes the table: what the window's end does.
  void Close() { table_->Close(); }

  // Waits (at most 10 s) until the server told this desk of a change.
  void WaitForWord() {
    pollfd watched{table_->ServerSocket(), POLLIN, 0};
    ASSERT_EQ(poll(&watched, 1, 10000), 1) << "the server told nothing within 10 s";
  }

 private:
  std::unique_ptr<TComponent> owner_;
  TClientDataSet* table_ = nullptr;
  std::string folder_;
};

void Type(TClientDataSet& ds, const std::string& nome, const std::optional<std::string>& cidade = std::nullopt) {
  ds.FieldByName("Nome")->SetAsString(nome);
  if (cidade) ds.FieldByName("Cidade")->SetAsString(*cidade);
}

TEST(ServerTable, PostsAndDeletionsAreOnTheServerAtOnce) {
  TestDatabase db;
  DeskTable ana(db.As("desk_ana"));
  EXPECT_EQ(Shown(*ana), "browse |");
  ana->Append();
  Type(*ana, "Ana", "Rio");
  ana->Post();
  ana->Append();
  // Texts that would change a statement pasted into it, and a NUL, which
  // ends a text as the table stores it.
  Type(*ana, "O'Neil; --", std::string("S\xc3\xa3o\\\0x", 7));
  ana->Post();
  EXPECT_EQ(OnServer(db.Admin()), "Ana|-|Rio; O'Neil; --|-|S\xc3\xa3o\\");
  ana->First();
  ana->Edit();
  Type(*ana, "Ana Maria");
  ana->Post();
  ana->Last();
  ana->Delete();
  EXPECT_EQ(Shown(*ana), "browse | [Ana Maria]");
  EXPECT_EQ(OnServer(db.Admin()), "Ana Maria|-|Rio");
  EXPECT_EQ(ana->ChangeCount(), 4);
}

TEST(ServerTable, OtherDesksChangesArriveWhileBrowsingOnly) {
  TestDatabase db;
  DeskTable ana(db.As("desk_ana"));
  DeskTable bia(db.As("desk_bia"));
  for (const char* name : {"Ana", "Bia", "Caio"}) {
    ana->Append();
    Type(*ana, name);
    ana->Post();
  }
  bia->Refresh();
  bia->Last();
  EXPECT_EQ(Shown(*bia), "browse | Ana Bia [Caio]");

  // While Bia changes a row, Ana's new client waits.
  bia->Edit();
  Type(*bia, "Caio Lima");
  ana->Append();
  Type(*ana, "Davi");
  ana->Post();
  bia.WaitForWord();
  bia->ReceiveServerChanges();
  EXPECT_EQ(Shown(*bia), "edit | Ana Bia [Caio Lima*]");
  bia->Post();
  EXPECT_EQ(Shown(*bia), "browse | Ana Bia [Caio Lima] Davi");

  // Browsing, Ana's change of the current client arrives by itself and the
  // client stays current.
  ana->First();
  ana->MoveBy(2);
  ana->Edit();
  Type(*ana, "Caio", "Natal");
  ana->Post();
  bia.WaitForWord();
  bia->ReceiveServerChanges();
  EXPECT_EQ(Shown(*bia), "browse | Ana Bia [Caio] Davi");
  EXPECT_EQ(bia->FieldByName("Cidade")->AsString(), "Natal");
}

TEST(ServerTable, AClientDeletedElsewhereComesBackWhenChangedHere) {
  TestDatabase db;
  DeskTable ana(db.As("desk_ana"));
  ana->Append();
  Type(*ana, "Ana", "Rio");
  ana->Post();
  DeskTable bia(db.As("desk_bia"));
  bia->Edit();
  Type(*bia, "Ana", "Recife");
  ana->Delete();
  bia->Post();
  EXPECT_EQ(Shown(*bia), "browse | [Ana]");
  EXPECT_EQ(OnServer(db.Admin()), "Ana|-|Recife");
  test::ToolResult history = test::RunToolWith({"--server", db.Admin(), "history"});
  EXPECT_NE(history.out.find("Ana (deleted)"), std::string::npos) << history.out;
  EXPECT_NE(history.out.find("#3  added    "), std::string::npos) << history.out;
}

TEST(ServerTable, RefreshKeepsTheCurrentClientTheSearchAndTheOrder) {
  TestDatabase db;
  DeskTable ana(db.As("desk_ana"));
  for (const char* name : {"Carla", "Bruno", "Beto", "Alice"}) {
    ana->Append();
    Type(*ana, name);
    ana->Post();
  }
  DeskTable bia(db.As("desk_bia"));
  bia->SetIndexFieldNames("Nome");
  bia->SetFilterOptions(foCaseInsensitive);
  bia->SetFilter("Nome like'b%'");
  bia->SetFiltered(true);
  bia->Last();
  EXPECT_EQ(Shown(*bia), "browse | Beto [Bruno]");
  ana->Append();
  Type(*ana, "Bianca");
  ana->Post();
  ana->Append();
  Type(*ana, "Daniel");
  ana->Post();
  bia->Refresh();
  EXPECT_EQ(Shown(*bia), "browse | Beto Bianca [Bruno]");
}

TEST(ServerTable, TheServerGoneAtAPostKeepsTheRowAndAtCloseWritesItBeside) {
  // A server of its own, stopped and started again by this test.
  char scratch[] = "/tmp/cadastro-pgstop.XXXXXX";
  const std::string folder = mkdtemp(scratch);
  const std::string script = std::string(CADASTRO_SERVER_SCRIPT);
  auto run = [&](const std::string& action) {
    ASSERT_EQ(std::system(("bash '" + script + "' " + action + " '" + folder + "/pg'").c_str()), 0) << action;
  };
  run("start");
  const std::string admin = "host=" + folder + "/pg/s dbname=postgres user=cadastro_admin";
  {
    ServerConnection super("host=" + folder + "/pg/s dbname=postgres user=postgres");
    super.Exec("GRANT CREATE ON DATABASE postgres TO cadastro_admin");
  }
  ASSERT_EQ(test::RunToolWith({"--server", admin, "init"}).status, 0);
  {
    DeskTable ana("host=" + folder + "/pg/s dbname=postgres user=desk_ana");
    ana->Append();
    Type(*ana, "Ana");
    ana->Post();
    // Bia only browses: she hears of Ana's changes again once the server is back.
    DeskTable bia("host=" + folder + "/pg/s dbname=postgres user=desk_bia");
    run("halt");
    bia->ReceiveServerChanges();
    ana->Edit();
    Type(*ana, "Ana Paula");
    try {
      ana->Post();
      FAIL() << "posted to a stopped server";
    } catch (const EServerUnreachable& e) {
      EXPECT_EQ(std::string(e.what()).rfind("The server cannot be reached: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(Shown(*ana), "edit | [Ana Paula*]");
    run("resume");
    ana->Post();
    EXPECT_EQ(OnServer(admin), "Ana Paula|-|-");
    for (int i = 0; i < 300 && Shown(*bia) != "browse | [Ana Paula]"; ++i) {
      bia->ReceiveServerChanges();
      usleep(50000);
    }
    EXPECT_EQ(Shown(*bia), "browse | [Ana Paula]");

    run("halt");
    ana->Append();
    Type(*ana, "Nunca Enviado");
    EXPECT_THROW(ana->Post(), EServerUnreachable);
    try {
      ana.Close();
      FAIL() << "closed without a word on the unsent row";
    } catch (const ESavedAside& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("cadastro-tool --server '"), std::string::npos) << message;
      EXPECT_NE(message.find(" push " + e.SideFile()), std::string::npos) << message;
      run("resume");
      test::ToolResult pushed = test::RunToolWith({"--server", admin, "push", e.SideFile()});
      EXPECT_EQ(pushed.status, 0) << pushed.err;
      // The file records where it left the server: the same file again sends nothing.
      test::ToolResult again = test::RunToolWith({"--server", admin, "push", e.SideFile()});
      EXPECT_EQ(again.status, 0) << again.err;
      EXPECT_NE(again.out.find("Nothing sent: the server's register has taken the 1 change"), std::string::npos)
          << again.out;
    }
  }
  EXPECT_EQ(OnServer(admin), "Ana Paula|-|-; Nunca Enviado|-|-");
  run("stop");
  std::system(("rm -rf '" + folder + "'").c_str());
}

TEST(ServerTable, AnUnreachableServerAtOpeningIsAClearError) {
  try {
    DeskTable nowhere("host=/nonexistent/folder dbname=x user=desk_ana");
    FAIL() << "opened a register on no server";
  } catch (const EServerUnreachable& e) {
    EXPECT_EQ(std::string(e.what()).rfind("The server cannot be reached: ", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace cadastro
