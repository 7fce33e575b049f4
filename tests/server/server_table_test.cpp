// The client table on a register on a real PostgreSQL server: posts and
// deletions written through at once (a deletion on the client chosen for
// it), other desks' changes taken in while browsing (never while a row is
// being changed, none lost while the table opens), Refresh, and a change
// the server never received kept in the user's state folder at closing.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "ClientDataSet.h"
#include "EngineLibrary.h"
#include "Field.h"
#include "Exceptions.h"
#include "DeskTable.h"
#include "PrivateServer.h"
#include "RegisterStoreChoice.h"
#include "ServerConnection.h"
#include "ServerDesk.h"
#include "ServerDeskSeams.h"
#include "ServerErrors.h"
#include "ServerRegister.h"
#include "SideFile.h"
#include "ToolRun.h"

namespace cadastro {
namespace {

using test::DeskTable;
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

// The server's current clients' names: "Ana; Caio".
std::string Names(const std::string& conninfo) {
  ServerRegister server(conninfo);
  EngineTable table(EngineLibrary::Load());
  server.Load(table);
  std::string text;
  for (size_t i = 0; i < table.ViewCount(); ++i)
    text += (text.empty() ? "" : "; ") + table.Value(table.ViewRow(i), 0).value_or("-");
  return text;
}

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
  EXPECT_EQ(test::ClientsOnServer(db.Admin()), "Ana|-|Rio; O'Neil; --|-|S\xc3\xa3o\\");
  ana->First();
  ana->Edit();
  Type(*ana, "Ana Maria");
  ana->Post();
  ana->Last();
  ana->Delete();
  EXPECT_EQ(Shown(*ana), "browse | [Ana Maria]");
  EXPECT_EQ(test::ClientsOnServer(db.Admin()), "Ana Maria|-|Rio");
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
  bia->ReceiveAnnouncedChanges();
  EXPECT_EQ(Shown(*bia), "edit | Ana Bia [Caio Lima*]");
  bia->Post();
  EXPECT_EQ(Shown(*bia), "browse | Ana Bia [Caio Lima] Davi");

  // Browsing, Ana's change of the current client arrives by itself and the
  // client stays current. Ana left the name as she saw it (typed again):
  // only her city is written, Bia's name stands.
  ana->First();
  ana->MoveBy(2);
  ana->Edit();
  Type(*ana, "Caio", "Natal");
  ana->Post();
  bia.WaitForWord();
  bia->ReceiveAnnouncedChanges();
  EXPECT_EQ(Shown(*bia), "browse | Ana Bia [Caio Lima] Davi");
  EXPECT_EQ(bia->FieldByName("Cidade")->AsString(), "Natal");
}

TEST(ServerTable, ADeleteActsOnTheChosenClientWhateverHappenedMeanwhile) {
  // Ana chooses Bia (the current row); then, before her delete, something
  // happens; the delete removes Bia, as she is now, or nothing.
  struct Case {
    const char* what;
    bool atOtherDesk;
    std::function<void(DeskTable& ana, DeskTable& bia)> meanwhile;
    const char* onServer;
    const char* shown;
    bool deletedElsewhere;
  };
  const Case cases[] = {
      {"Bia deleted at another desk", true,
       [](DeskTable&, DeskTable& bia) { bia->Delete(); }, "Ana; Caio", "browse | Ana [Caio]", true},
      {"Bia changed at another desk", true,
       [](DeskTable&, DeskTable& bia) {
         bia->Edit();
         Type(*bia, "Bia Lima");
         bia->Post();
       },
       "Ana; Caio", "browse | Ana [Caio]", false},
      {"the cursor moved to Ana", false, [](DeskTable& ana, DeskTable&) { ana->First(); }, "Ana; Caio",
       "browse | [Ana] Caio", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDatabase db;
    DeskTable ana(db.As("desk_ana"));
    for (const char* name : {"Ana", "Bia", "Caio"}) {
      ana->Append();
      Type(*ana, name);
      ana->Post();
    }
    DeskTable bia(db.As("desk_bia"));
    bia->First();
    bia->Next();
    ana->First();
    ana->Next();
    const TClientDataSet::TChosenRow chosen = ana->ChosenRow();
    c.meanwhile(ana, bia);
    if (c.atOtherDesk) {
      ana.WaitForWord();
      ana->ReceiveAnnouncedChanges();
    }
    try {
      ana->Delete(chosen);
      EXPECT_FALSE(c.deletedElsewhere) << "no word that the client was gone";
    } catch (const EDatabaseError& e) {
      EXPECT_TRUE(c.deletedElsewhere) << e.what();
      EXPECT_NE(std::string(e.what()).find("deleted at another desk"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Shown(*ana), c.shown);
    EXPECT_EQ(Names(db.Admin()), c.onServer);
  }
}

TEST(ServerTable, AChangeCommittedWhileTheTableOpensArrives) {
  // Between the table's two steps of opening (listening, loading) another
  // desk adds a client: it is in the table once the table looks.
  TestDatabase db;
  {
    DeskTable bia(db.As("desk_bia"));
    bia->Append();
    Type(*bia, "Ana");
    bia->Post();
  }
  DeskSeams().betweenListenAndLoad = [&db] {
    ServerRegister other(db.As("desk_bia"));
    EngineTable table(EngineLibrary::Load());
    other.Load(table);
    other.PostInsert(table, {std::string("Davi"), std::nullopt, std::nullopt});
  };
  std::optional<DeskTable> ana;
  try {
    ana.emplace(db.As("desk_ana"));
  } catch (...) {
    DeskSeams().betweenListenAndLoad = nullptr;
    throw;
  }
  DeskSeams().betweenListenAndLoad = nullptr;
  for (int i = 0; i < 200 && Shown(**ana) != "browse | [Ana] Davi"; ++i) {
    (*ana)->ReceiveAnnouncedChanges();
    usleep(50000);
  }
  EXPECT_EQ(Shown(**ana), "browse | [Ana] Davi");
}

// Ana's desk has added her client (Rio); Bia's desk, opened after, has it
// in edit with the city Recife, not yet posted.
struct BiaEditingAnasClient {
  BiaEditingAnasClient() {
    ana->Append();
    Type(*ana, "Ana", "Rio");
    ana->Post();
    bia = std::make_unique<DeskTable>(db.As("desk_bia"));
    (*bia)->Edit();
    Type(**bia, "Ana", "Recife");
  }
  TestDatabase db;
  DeskTable ana{db.As("desk_ana")};
  std::unique_ptr<DeskTable> bia;
};

TEST(ServerTable, AClientDeletedElsewhereComesBackWhenPostedAgainHere) {
  BiaEditingAnasClient desks;
  TestDatabase& db = desks.db;
  DeskTable& ana = desks.ana;
  DeskTable& bia = *desks.bia;
  ana->Delete();
  // Told at the post, the row still in edit with Bia's values; posted
  // again, it comes back deliberately.
  try {
    bia->Post();
    FAIL() << "posted over a deletion without a word";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("Ana: deleted on the server meanwhile"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Shown(*bia), "edit | [Ana*]");
  EXPECT_EQ(Names(db.Admin()), "");
  bia->Post();
  EXPECT_EQ(Shown(*bia), "browse | [Ana]");
  EXPECT_EQ(test::ClientsOnServer(db.Admin()), "Ana|-|Recife");
  test::ToolResult history = test::RunToolWith({"--server", db.Admin(), "history"});
  EXPECT_NE(history.out.find("Ana (deleted)"), std::string::npos) << history.out;
  EXPECT_NE(history.out.find("#3  added    "), std::string::npos) << history.out;
}

TEST(ServerTable, ACellChangedElsewhereDuringAnEditIsReportedAtThePostAndReplacedWhenPostedAgain) {
  BiaEditingAnasClient desks;
  TestDatabase& db = desks.db;
  DeskTable& ana = desks.ana;
  DeskTable& bia = *desks.bia;
  ana->Edit();
  Type(*ana, "Ana", "Natal");
  ana->Post();
  try {
    bia->Post();
    FAIL() << "posted over Ana's city without a word";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("Ana, Cidade: the server holds \"Natal\", this desk \"Recife\""),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(Shown(*bia), "edit | [Ana*]");
  EXPECT_EQ(bia->FieldByName("Cidade")->AsString(), "Recife");
  EXPECT_EQ(test::ClientsOnServer(db.Admin()), "Ana|-|Natal");
  bia->Post();
  EXPECT_EQ(test::ClientsOnServer(db.Admin()), "Ana|-|Recife");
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

TEST(ServerTable, ChangesMadeWhileTheServerIsGoneAreKeptAndSentOnce) {
  // A server of its own, stopped and started again by this test.
  char scratch[] = "/tmp/cadastro-pgstop.XXXXXX";
  const std::string folder = mkdtemp(scratch);
  const std::string script = std::string(CADASTRO_SERVER_SCRIPT);
  auto run = [&](const std::string& action) {
    ASSERT_EQ(std::system(("bash '" + script + "' " + action + " '" + folder + "/pg'").c_str()), 0) << action;
  };
  run("start");
  const std::string state = folder + "/state";
  const char* userState = std::getenv("XDG_STATE_HOME");
  const std::optional<std::string> previousState = userState ? std::optional<std::string>(userState) : std::nullopt;
  setenv("XDG_STATE_HOME", state.c_str(), 1);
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
    bia->ReceiveAnnouncedChanges();
    // With the server gone, Ana's changes are kept on her desk: the grid
    // shows them done, and she is told once.
    ana->Edit();
    Type(*ana, "Ana Paula");
    ana->Post();
    EXPECT_EQ(Shown(*ana), "browse | [Ana Paula]");
    const std::string told = ana->TakeStoreNotice();
    EXPECT_NE(told.find("kept on this desk"), std::string::npos) << told;
    ana->Append();
    Type(*ana, "Caio");
    ana->Post();
    EXPECT_EQ(ana->TakeStoreNotice(), "");
    EXPECT_EQ(Shown(*ana), "browse | Ana Paula [Caio]");
    // Sent by themselves, in order, once the server is back.
    run("resume");
    for (int i = 0; i < 300 && test::ClientsOnServer(admin) != "Ana Paula|-|-; Caio|-|-"; ++i) {
      ana->ReceiveAnnouncedChanges();
      usleep(50000);
    }
    EXPECT_EQ(test::ClientsOnServer(admin), "Ana Paula|-|-; Caio|-|-");
    for (int i = 0; i < 300 && Shown(*bia) != "browse | [Ana Paula] Caio"; ++i) {
      bia->ReceiveAnnouncedChanges();
      usleep(50000);
    }
    EXPECT_EQ(Shown(*bia), "browse | [Ana Paula] Caio");

    // Kept at closing: the window closes at once and says where and how
    // they go; the next window of the register sends them as it opens.
    run("halt");
    ana->Append();
    Type(*ana, "Nunca Perdido");
    ana->Post();
    EXPECT_EQ(Shown(*ana), "browse | Ana Paula Caio [Nunca Perdido]");
    try {
      ana.Close();
      FAIL() << "closed without a word on the kept change";
    } catch (const ESavedAside& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(" send"), std::string::npos) << message;
      EXPECT_EQ(e.SideFile().rfind(state + "/cadastro/outbox-", 0), 0u) << e.SideFile();
      EXPECT_EQ(e.SideFile().substr(e.SideFile().size() - 9), "-desk_ana") << e.SideFile();
      struct stat kept {};
      ASSERT_EQ(lstat(e.SideFile().c_str(), &kept), 0) << e.SideFile();
      EXPECT_TRUE(S_ISREG(kept.st_mode));
      EXPECT_EQ(kept.st_mode & 07777, 0600u);
      EXPECT_TRUE(std::filesystem::is_empty(ana.Folder())) << "the desk wrote into its folder";
    }
    run("resume");
    DeskTable again("host=" + folder + "/pg/s dbname=postgres user=desk_ana");
    EXPECT_EQ(Shown(*again), "browse | [Ana Paula] Caio Nunca Perdido");

    // A row still being changed at closing is not posted: it goes into a
    // copy of the register in the user's state folder, for its eyes only.
    run("halt");
    again->Append();
    Type(*again, "Nunca Enviado");
    // Links planted at the first names the copy could take (this minute's
    // and the next) are never written through.
    const std::string planted = folder + "/planted.xml";
    const std::time_t now = std::time(nullptr);
    for (std::time_t minute : {now, now + 60})
      ASSERT_EQ(symlink(planted.c_str(), SideFileName(state + "/cadastro/cadastro.xml", minute, 1).c_str()), 0);
    try {
      again.Close();
      FAIL() << "closed without a word on the unsent row";
    } catch (const ESavedAside& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("cadastro-tool --server '"), std::string::npos) << message;
      EXPECT_NE(message.find(" push '" + e.SideFile() + "'"), std::string::npos) << message;
      EXPECT_EQ(e.SideFile().rfind(state + "/cadastro/cadastro-", 0), 0u) << e.SideFile();
      struct stat kept {};
      ASSERT_EQ(lstat(e.SideFile().c_str(), &kept), 0) << e.SideFile();
      EXPECT_TRUE(S_ISREG(kept.st_mode)) << e.SideFile();
      EXPECT_EQ(kept.st_mode & 07777, 0600u);
      EXPECT_FALSE(std::filesystem::exists(planted)) << "written through a planted link";
      run("resume");
      test::ToolResult pushed = test::RunToolWith({"--server", admin, "push", e.SideFile()});
      EXPECT_EQ(pushed.status, 0) << pushed.err;
      // The file records where it left the server: the same file again sends nothing.
      test::ToolResult twice = test::RunToolWith({"--server", admin, "push", e.SideFile()});
      EXPECT_EQ(twice.status, 0) << twice.err;
      EXPECT_NE(twice.out.find("No change sent: the server's register has taken the 1 change"), std::string::npos)
          << twice.out;
    }
  }
  EXPECT_EQ(test::ClientsOnServer(admin), "Ana Paula|-|-; Caio|-|-; Nunca Perdido|-|-; Nunca Enviado|-|-");
  if (previousState)
    setenv("XDG_STATE_HOME", previousState->c_str(), 1);
  else
    unsetenv("XDG_STATE_HOME");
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
