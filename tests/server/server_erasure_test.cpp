// A client erased on request on the real private server: every stored
// version blanked by the owner, the bytes gone from every file of the
// cluster but the WAL (texts stored out of line included), the desks
// refused the erasure and any later change of that client, an unfinished
// vacuum finished by check (a session or a replication slot still seeing
// the old versions), the checkpoint made by an owner that may make one, and
// registers of every earlier schema version migrated and then erased.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "DataFile.h"
#include "EngineTable.h"
#include "EraseStories.h"
#include "FileSystem.h"
#include "NewRegister.h"
#include "PrivateServer.h"
#include "ServerConnection.h"
#include "ServerDesk.h"
#include "ServerErasure.h"
#include "ServerErrors.h"
#include "ServerRegister.h"
#include "ServerSchema.h"
#include "ToolRun.h"

namespace cadastro {
namespace {

using test::Clients;
using test::Desk;
using test::EraseStory;
using test::Log;
using test::Refusal;
using test::Row;
using test::RunToolWith;
using test::TestDatabase;
using test::ToolResult;

// The record line of an erasure on the server: it names the database and
// the server, never the name searched.
std::regex RecordLine(const TestDatabase& db, const std::string& record) {
  return std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [-+]\\d{4} " + record + " from database " + db.Name() +
                    " on server localhost port \\d+\n");
}

// `history` on the server without its stamps (when and who), to compare
// with a data file's.
std::string Unstamped(const std::string& history) {
  return std::regex_replace(history,
                            std::regex("(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d|\\(from a file\\))  "
                                       "cadastro_admin  "),
                            "");
}

// The owner's check finishes the one erasure whose vacuum was left
// unfinished, and says so.
void ExpectTheOwnersCheckFinishesTheErasure(const TestDatabase& db, ServerConnection& admin) {
  const ToolResult check = RunToolWith({"--server", db.Admin(), "check"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.out.find("  vacuumed:     1 erasure's texts, left in the table files, removed now\n"),
            std::string::npos)
      << check.out;
  EXPECT_EQ(UnvacuumedErasures(admin), 0);
}

// A register of each story, pushed to the server, then erased there by its
// owner: every program's view of it (as a desk) holds none of the texts.
TEST(ServerErasure, EveryVersionIsBlankedAndNothingElseChanges) {
  for (const EraseStory& story : test::kEraseStories) {
    SCOPED_TRACE(story.what);
    TestDatabase db;
    test::ScratchFolder folder;
    const std::string file = folder.Path("cadastro.xml");
    {
      Register reg = Register::Open(file);
      story.write(reg.Table());
      reg.Save();
    }
    const ToolResult pushed = RunToolWith({"--server", db.Admin(), "push", file});
    ASSERT_EQ(pushed.status, 0) << pushed.err;
    std::vector<std::string> args = {"--server", db.Admin(), "erase"};
    args.insert(args.end(), story.args.begin(), story.args.end());
    const ToolResult erased = RunToolWith(args);
    EXPECT_EQ(erased.status, 0) << erased.err;
    EXPECT_TRUE(std::regex_match(erased.out, RecordLine(db, story.record))) << erased.out;
    // Not a superuser: the rest is the administrator's, told as commands.
    EXPECT_NE(erased.err.find("VACUUM FULL pg_catalog.pg_statistic;\n  CHECKPOINT;"), std::string::npos) << erased.err;

    const std::string desk = db.As("desk_bia");
    const ToolResult history = RunToolWith({"--server", desk, "history"});
    EXPECT_EQ(Unstamped(history.out), story.history);
    const ToolResult exported = RunToolWith({"--server", desk, "export", "--no-bom"});
    const ToolResult check = RunToolWith({"--server", desk, "check"});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_NE(check.out.find(story.checked), std::string::npos) << check.out;
    EXPECT_EQ(check.err, "");  // the vacuum was finished
    ServerConnection bia(desk);
    const std::string views =
        bia.Exec("SELECT string_agg(concat_ws('|', nome, emdereco, cidade), ';') FROM cadastro.history").Text(0, 0) +
        bia.Exec("SELECT string_agg(concat_ws('|', nome, emdereco, cidade), ';') FROM cadastro.clients").Text(0, 0);
    for (const std::string& text : story.erased) {
      EXPECT_EQ(exported.out.find(text), std::string::npos) << "exported " << text;
      EXPECT_EQ(history.out.find(text), std::string::npos) << "history shows " << text;
      EXPECT_EQ(views.find(text), std::string::npos) << "the views show " << text;
    }
  }
}

// The views for other tools, as a desk reads them.
TEST(ServerErasure, TheViewsShowTheRegisterWithoutItsRowStatuses) {
  TestDatabase db;
  Desk ana(db.As("desk_ana"));
  const ds_row a = ana.server.PostInsert(ana.table, Row("Ana", "Rua 1", "Rio"));
  const ds_row z = ana.server.PostInsert(ana.table, Row("Zeca", "Rua Z", "Natal"));
  ana.server.PostModify(ana.table, a, Row("Ana", "Rua 2", "Rio"), {false, true, false});
  ana.server.PostInsert(ana.table, Row("Bia", nullptr, nullptr));
  ana.server.PostDelete(ana.table, z);
  ServerConnection admin(db.Admin());
  EraseServerClient(admin, z);
  ServerConnection bia(db.As("desk_bia"));
  ServerResult clients = bia.Exec(
      "SELECT string_agg(concat_ws('|', nome, emdereco, cidade, changed_by, changed_at IS NOT NULL), '; ' "
      "ORDER BY nome) FROM cadastro.clients");
  EXPECT_EQ(clients.Text(0, 0), "Ana|Rua 2|Rio|desk_ana|t; Bia|desk_ana|t");
  ServerResult history = bia.Exec(
      "SELECT string_agg(concat_ws('|', entry, change, nome, cidade, made_by, erased), '; ' ORDER BY entry) "
      "FROM cadastro.history");
  EXPECT_EQ(history.Text(0, 0),
            "1|added|Ana|Rio|desk_ana|f; 2|added|desk_ana|t; 3|changed|Ana|Rio|desk_ana|f; 4|added|Bia|desk_ana|f; "
            "5|deleted|desk_ana|t");
}

// The regular files below `folder`, but those of the WAL. A folder that
// goes away meanwhile (another test's database dropped) ends the walk of
// that folder alone.
void CollectClusterFiles(const std::filesystem::path& folder, std::vector<std::filesystem::path>& files) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    if (it->path().filename() == "pg_wal") continue;
    std::error_code kind;
    if (it->is_directory(kind))
      CollectClusterFiles(it->path(), files);
    else if (it->is_regular_file(kind))
      files.push_back(it->path());
  }
}

// The files of the private cluster that hold `texts`, one line each:
// every file but the WAL's (the table files, the statistics catalog's, the
// server's log).
std::string FilesHolding(const std::vector<std::string>& texts) {
  namespace fs = std::filesystem;
  const fs::path cluster = fs::canonical(std::getenv("CADASTRO_TEST_SERVER"));
  std::vector<fs::path> files = {cluster / "server.log"};
  CollectClusterFiles(cluster / "data", files);
  std::string found;
  for (const fs::path& file : files) {
    // Other tests' databases come and go meanwhile: a file gone is skipped.
    const std::string bytes = test::ReadFile(file.string());
    for (const std::string& text : texts)
      if (bytes.find(text) != std::string::npos)
        found += file.lexically_relative(cluster).string() + ": " + text + "\n";
  }
  return found;
}

// Texts no other test of the run writes: letters from this process's number.
std::string Unique(const std::string& prefix) {
  std::string text = prefix;
  for (const char digit : std::to_string(getpid())) text += static_cast<char>('k' + (digit - '0'));
  return text;
}

TEST(ServerErasure, NoFileOfTheClusterButTheWalHoldsTheTextsAfterwards) {
  TestDatabase db;
  const std::vector<std::string> texts = {Unique("Quiteria "), Unique("Rua Sumida "), Unique("Vila ")};
  Desk ana(db.As("desk_ana"));
  ana.server.PostInsert(ana.table, Row("Bia", "Rua B", "Natal"));
  const ds_row q = ana.server.PostInsert(ana.table, Row(texts[0].c_str(), "Rua 1", texts[2].c_str()));
  ana.server.PostModify(ana.table, q, Row(nullptr, texts[1].c_str(), nullptr), {false, true, false});
  for (const char* name : {"Caio", "Dora", "Edu"}) ana.server.PostInsert(ana.table, Row(name, "Rua", "Rio"));
  ServerConnection super(test::SuperuserConnInfo() + " dbname=" + db.Name());
  // The statistics hold names too once the table is analysed.
  super.Exec("ANALYZE cadastro.rows");
  super.Exec("CHECKPOINT");
  const std::string before = FilesHolding(texts);
  for (const std::string& text : texts) EXPECT_NE(before.find(": " + text + "\n"), std::string::npos) << before;
  const ToolResult erased = RunToolWith({"--server", db.Admin(), "erase", "quiteria", "--yes"});
  ASSERT_EQ(erased.status, 0) << erased.err;
  // What the tool asks of a superuser, run as it says.
  std::smatch commands;
  ASSERT_TRUE(std::regex_search(erased.err, commands, std::regex("\n  (VACUUM FULL [^\n]*)\n  (CHECKPOINT;)")))
      << erased.err;
  // As an administrator would, again while old versions stay for another
  // session's snapshot: the run's other tests keep the server busy.
  std::string holding;
  for (int attempt = 0; attempt < 100; ++attempt) {
    super.Exec(commands[1].str().c_str());
    super.Exec(commands[2].str().c_str());
    holding = FilesHolding(texts);
    if (holding.empty()) break;
    usleep(100000);
  }
  EXPECT_EQ(holding, "") << erased.err;
}

// Letters no compression shortens, from a seed: a text of `length` the
// server stores as it is, out of line when long.
std::string Scrambled(size_t length, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> letter(0, 25);
  std::string text;
  for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + letter(random));
  return text;
}

// Texts wider than a page's share of a row leave the row for its TOAST
// table: the erasure's vacuum rewrites that too, and counts itself finished
// only when no old version was kept. Pushed from a data file whose columns
// are 4000 characters wide.
TEST(ServerErasure, TextsStoredOutOfLineLeaveTheToastTableToo) {
  TestDatabase db;
  test::ScratchFolder folder;
  const std::string name = Unique("Quiteria ") + " " + Scrambled(3990, static_cast<unsigned>(getpid()));
  const std::string address = Scrambled(4000, static_cast<unsigned>(getpid()) + 1);
  // A piece of each chunk of the stored texts (about 2000 bytes each).
  const std::vector<std::string> pieces = {name.substr(0, 40), name.substr(2100, 40), address.substr(0, 40),
                                           address.substr(3900, 40)};
  const std::string file = folder.Path("largo.xml");
  {
    EngineTable standard(EngineLibrary::Load());
    DefineNewRegister(standard);
    EngineTable wide(EngineLibrary::Load());
    for (int c = 0; c < standard.ColumnCount(); ++c)
      wide.DefineColumn(standard.Column(c).name, 4000, standard.Column(c).attributes);
    wide.Insert({std::string("Bia"), std::string("Rua B"), std::string("Natal")});
    wide.Insert({name, address, std::string("Vila")});
    const EngineTable::Rendering rendering = wide.RenderBuffer(StreamFormForFileName(file));
    WriteDataFile(FileSystem::Posix(), file, rendering.Data(), rendering.Size());
  }
  const ToolResult pushed = RunToolWith({"--server", db.Admin(), "push", file});
  ASSERT_EQ(pushed.status, 0) << pushed.err;
  ServerConnection super(test::SuperuserConnInfo() + " dbname=" + db.Name());
  EXPECT_EQ(super.Exec("SELECT width FROM cadastro.columns WHERE position = 0").Text(0, 0), "4000");
  super.Exec("CHECKPOINT");
  // Out of line: the texts are in the TOAST table's file.
  const std::string toast =
      super.Exec("SELECT pg_relation_filepath(reltoastrelid) FROM pg_class WHERE oid = 'cadastro.rows'::regclass")
          .Text(0, 0);
  const std::string toastBytes = test::ReadFile(std::string(std::getenv("CADASTRO_TEST_SERVER")) + "/data/" + toast);
  for (const std::string& piece : pieces) EXPECT_NE(toastBytes.find(piece), std::string::npos) << toast;

  // A transaction of another database that was given a transaction id
  // keeps the old versions too: a rewrite while it is open copies them,
  // and their texts with them. It is named, and the erasure not finished.
  // (Waited for one second only: it holds back every other erasure of the
  // run's tests meanwhile.)
  ServerConnection admin(db.Admin());
  ServerConnection elsewhere(test::SuperuserConnInfo() + " application_name=outra_base");
  elsewhere.Exec("BEGIN");
  elsewhere.Exec("SELECT txid_current()");
  ASSERT_EQ(EraseServerClient(admin, 1), 1);
  const ServerVacuumReport vacuum = VacuumErasures(admin, 1);
  elsewhere.Exec("ROLLBACK");
  EXPECT_FALSE(vacuum.vacuumed);
  std::string holders;
  for (const std::string& holder : vacuum.holders) holders += holder + "\n";
  EXPECT_TRUE(std::regex_search(
      holders, std::regex("^session \\d+ of postgres in database postgres \\(outra_base\\)$", std::regex::multiline)))
      << holders;
  EXPECT_EQ(UnvacuumedErasures(admin), 1);

  // Finished by the owner's check once it has ended (again while the run's
  // other tests keep such transactions open), then the superuser's part.
  std::string holding;
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (UnvacuumedErasures(admin) > 0) RunToolWith({"--server", db.Admin(), "check"});
    super.Exec("VACUUM FULL pg_catalog.pg_statistic");
    super.Exec("CHECKPOINT");
    holding = FilesHolding(pieces);
    if (holding.empty()) break;
    usleep(100000);
  }
  EXPECT_EQ(holding, "");
  EXPECT_EQ(UnvacuumedErasures(admin), 0);
  EXPECT_EQ(Clients(Desk(db.As("desk_bia")).table), "Bia|Rua B|Natal");
}

// The server's log, as far as it is written now.
std::string ServerLog() { return test::ReadFile(std::string(std::getenv("CADASTRO_TEST_SERVER")) + "/server.log"); }

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A register owned by a login that is no superuser but may make a
// checkpoint (pg_checkpoint): the erasure makes it, and leaves only the
// statistics catalog's rewrite to a superuser.
TEST(ServerErasure, AnOwnerThatMayCheckpointMakesTheCheckpointItself) {
  const std::string owner = "owner_" + std::to_string(getpid());
  const std::string database = "tck_" + std::to_string(getpid());
  ServerConnection super(test::SuperuserConnInfo());
  // Names made of letters, digits and underscores only.
  super.Exec(("CREATE ROLE " + owner + " LOGIN IN ROLE pg_checkpoint").c_str());
  // Every statement of the owner's sessions is logged, so that the log shows
  // which checkpoints were its own.
  super.Exec(("ALTER ROLE " + owner + " SET log_statement = 'all'").c_str());
  super.Exec(("CREATE DATABASE " + database + " OWNER " + owner).c_str());
  struct Cleanup {
    ServerConnection& super;
    std::string database, owner;
    ~Cleanup() {
      try {
        super.Exec(("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)").c_str());
        super.Exec(("DROP ROLE IF EXISTS " + owner).c_str());
      } catch (...) {
      }
    }
  } cleanup{super, database, owner};
  const std::string socket = std::string(std::getenv("CADASTRO_TEST_SERVER")) + "/s";
  const std::string ownerInfo = "host=" + socket + " dbname=" + database + " user=" + owner;
  {
    ServerConnection own(ownerInfo);
    ASSERT_EQ(InitServerSchema(own, "cadastro_desk"), SchemaInit::kCreated);
  }
  Desk ana("host=" + socket + " dbname=" + database + " user=desk_ana");
  ana.server.PostInsert(ana.table, Row("Sigrid Sigilo", "Rua Oculta", "Xiririca"));
  ana.server.PostInsert(ana.table, Row("Bia", "Rua B", "Natal"));

  const size_t before = Occurrences(ServerLog(), ": CHECKPOINT\n");
  const ToolResult erased = RunToolWith({"--server", ownerInfo, "erase", "sigrid", "--yes"});
  ASSERT_EQ(erased.status, 0) << erased.err;
  EXPECT_NE(erased.err.find("hold nothing of the erased texts:\n  VACUUM FULL pg_catalog.pg_statistic;\n"),
            std::string::npos)
      << erased.err;
  EXPECT_EQ(erased.err.find("CHECKPOINT"), std::string::npos) << erased.err;
  // The log is written by the server's own process: looked at until the
  // line is there.
  size_t after = before;
  for (int attempt = 0; attempt < 200 && after == before; ++attempt) {
    after = Occurrences(ServerLog(), ": CHECKPOINT\n");
    if (after == before) usleep(50000);
  }
  EXPECT_EQ(after, before + 1);
}

// A logical replication slot of the register's database (a subscriber's)
// keeps the catalog's old rows, the statistics' among them: the erasure
// names it and stays unfinished until it is gone.
TEST(ServerErasure, AReplicationSlotThatHoldsOldVersionsIsNamed) {
  TestDatabase db;
  Desk ana(db.As("desk_ana"));
  ana.server.PostInsert(ana.table, Row("Sigrid Sigilo", "Rua Oculta", "Xiririca"));
  ana.server.PostInsert(ana.table, Row("Bia", "Rua B", "Natal"));
  ServerConnection super(test::SuperuserConnInfo() + " dbname=" + db.Name());
  const std::string slot = "assinante_" + std::to_string(getpid());
  super.Exec("SELECT pg_create_logical_replication_slot($1, 'pgoutput')", {slot});
  struct DropSlot {
    ServerConnection& super;
    std::string slot;
    ~DropSlot() {
      try {
        super.Exec("SELECT pg_drop_replication_slot(slot_name) FROM pg_replication_slots WHERE slot_name = $1", {slot});
      } catch (...) {
      }
    }
  } dropSlot{super, slot};

  const ToolResult erased = RunToolWith({"--server", db.Admin(), "erase", "sigrid", "--yes"});
  EXPECT_EQ(erased.status, 0) << erased.err;
  EXPECT_TRUE(std::regex_search(erased.err, std::regex("still see the erased versions[^\n]*\n(  [^\n]*\n)*  "
                                                       "replication slot " +
                                                       slot + "\n")))
      << erased.err;
  ServerConnection admin(db.Admin());
  EXPECT_EQ(UnvacuumedErasures(admin), 1);

  super.Exec("SELECT pg_drop_replication_slot($1)", {slot});
  ExpectTheOwnersCheckFinishesTheErasure(db, admin);
}

// What psql prints for `sql` run as `conninfo`, and its status.
std::pair<int, std::string> Psql(const std::string& conninfo, const std::string& sql) {
  const char* bin = std::getenv("PG_BIN");
  const std::string command = std::string(bin ? bin : "/usr/lib/postgresql/15/bin") + "/psql -X -v ON_ERROR_STOP=1 '" +
                              conninfo + "' -c \"" + sql + "\" 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Only the owner erases; the history stays whole for everyone else, and for
// the owner too outside the erase function.
TEST(ServerErasure, OnlyTheOwnerErasesAndOnlyThroughTheEraseFunction) {
  TestDatabase db;
  Desk ana(db.As("desk_ana"));
  ana.server.PostInsert(ana.table, Row("Sigrid Sigilo", "Rua Oculta", "Xiririca"));
  ana.server.PostInsert(ana.table, Row("Bia", "Rua B", "Natal"));

  const ToolResult desk = RunToolWith({"--server", db.As("desk_ana"), "erase", "sigrid", "--yes"});
  EXPECT_EQ(desk.status, 1);
  EXPECT_EQ(desk.out, "");
  EXPECT_EQ(desk.err,
            "cadastro-tool: Only the register's owner, cadastro_admin, may erase a client on the server; desk_ana "
            "is not. Ask the office's administrator to erase it: nothing erased.\n");
  const auto [status, said] = Psql(db.As("desk_ana"), "SELECT cadastro.erase_client(0)");
  EXPECT_NE(status, 0);
  EXPECT_NE(said.find("permission denied for function erase_client"), std::string::npos) << said;

  ServerConnection admin(db.Admin());
  ServerConnection bia(db.As("desk_bia"));
  admin.Exec("INSERT INTO cadastro.erasures (id, versions) VALUES (1, 1)");
  admin.Exec("INSERT INTO cadastro.erased_rows VALUES (0, 1)");
  for (ServerConnection* who : {&admin, &bia}) {
    EXPECT_NE(Refusal(*who, "UPDATE cadastro.rows SET nome = NULL, emdereco = NULL, cidade = NULL WHERE id = 0")
                  .find(who == &admin ? "history is kept whole" : "permission denied"),
              std::string::npos);
    EXPECT_NE(Refusal(*who, "DELETE FROM cadastro.rows WHERE id = 0"), "");
  }
  // Not even from a function of the owner's own with the erase function's name.
  admin.Exec("CREATE SCHEMA IF NOT EXISTS other");
  admin.Exec(
      "CREATE FUNCTION other.erase_client(p bigint) RETURNS void LANGUAGE plpgsql AS "
      "$$ BEGIN UPDATE cadastro.rows SET nome = NULL, emdereco = NULL, cidade = NULL WHERE id = p; END $$");
  EXPECT_NE(Refusal(admin, "SELECT other.erase_client(0)").find("history is kept whole"), std::string::npos);
  EXPECT_EQ(Clients(Desk(db.As("desk_bia")).table), "Sigrid Sigilo|Rua Oculta|Xiririca; Bia|Rua B|Natal");
}

// After the erasure, no change of that client is written, whichever way it
// comes: a live post, a post with a base, a push of a copy made before.
TEST(ServerErasure, NoLaterChangeBringsAnErasedClientBack) {
  TestDatabase db;
  test::ScratchFolder folder;
  Desk ana(db.As("desk_ana"));
  const ds_row s = ana.server.PostInsert(ana.table, Row("Sigrid Sigilo", "Rua Oculta", "Xiririca"));
  ana.server.PostInsert(ana.table, Row("Bia", "Rua B", "Natal"));
  const std::string copy = folder.Path("copia.xml");
  ASSERT_EQ(RunToolWith({"--server", db.As("desk_ana"), "pull", "-o", copy}).status, 0);
  {
    Register pulled = Register::OpenExisting(copy);
    pulled.Table().Modify(s, {std::string("Sigrid Sigilo"), std::string("Rua Nova"), std::string("Xiririca")});
    pulled.Save();
  }
  Desk bia(db.As("desk_bia"));
  ServerConnection admin(db.Admin());
  ASSERT_EQ(EraseServerClient(admin, s), 1);
  const std::string log = Log(Desk(db.Admin()).table);

  // The live posts of a desk that still shows the client.
  for (bool deletion : {false, true}) {
    try {
      if (deletion)
        bia.server.PostDelete(bia.table, s);
      else
        bia.server.PostModify(bia.table, s, Row("Sigrid Sigilo", "Rua Nova", "Xiririca"), {false, true, false});
      ADD_FAILURE() << "a change of an erased client was posted";
    } catch (const EServerError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Not sent: ") + kClientErasedMessage);
    }
    EXPECT_EQ(Clients(bia.table), "Sigrid Sigilo|Rua Oculta|Xiririca; Bia|Rua B|Natal");  // unchanged until caught up
  }
  // A desk's kept change, with and without a base.
  for (std::optional<size_t> base : {std::optional<size_t>(2), std::optional<size_t>()}) {
    const ServerPostAnswer modified =
        bia.server.SendModify({std::nullopt, base}, s, Row("x", nullptr, nullptr), {true, false, false});
    EXPECT_EQ(modified.outcome, ServerPostAnswer::Outcome::kErased);
    EXPECT_EQ(bia.server.SendDelete({std::nullopt, base}, s).outcome, ServerPostAnswer::Outcome::kErased);
  }
  // A push of the copy pulled before.
  const ToolResult pushed = RunToolWith({"--server", db.As("desk_ana"), "push", copy});
  EXPECT_EQ(pushed.status, 1) << pushed.out;
  EXPECT_NE(pushed.err.find("the client was erased on request"), std::string::npos) << pushed.err;
  EXPECT_EQ(Log(Desk(db.Admin()).table), log);
  // Caught up, the desk's copy holds nothing of the client.
  EXPECT_TRUE(bia.server.CatchUp(bia.table));
  EXPECT_EQ(Clients(bia.table), "Bia|Rua B|Natal");
  EXPECT_FALSE(bia.table.Value(s, 0) || bia.table.Value(s, 1) || bia.table.Value(s, 2));
}

// The vacuum after the commit did not finish: a snapshot still saw the old
// versions, or the tables' lock was not granted, or the tool was stopped
// before it. erase and check tell of it, and the owner's finishes it.
TEST(ServerErasure, AnUnfinishedVacuumIsToldAndFinished) {
  TestDatabase db;
  Desk ana(db.As("desk_ana"));
  ana.server.PostInsert(ana.table, Row("Sigrid Sigilo", "Rua Oculta", "Xiririca"));
  const ds_row t = ana.server.PostInsert(ana.table, Row("Tomas Tapado", "Rua T", "Tatui"));
  ana.server.PostInsert(ana.table, Row("Uriel Umbral", "Rua U", "Ubatuba"));
  ana.server.PostInsert(ana.table, Row("Bia", "Rua B", "Natal"));

  // An old snapshot (a report of the owner's left open).
  ServerConnection report(db.Admin() + " application_name=relatorio");
  report.Exec("BEGIN ISOLATION LEVEL REPEATABLE READ");
  report.Exec("SELECT count(*) FROM cadastro.columns");
  const ToolResult erased = RunToolWith({"--server", db.Admin(), "erase", "sigrid", "--yes"});
  EXPECT_EQ(erased.status, 0) << erased.err;
  EXPECT_TRUE(std::regex_search(erased.err, std::regex("still see the erased versions[^\n]*\n  session \\d+ of "
                                                       "cadastro_admin \\(relatorio\\)\n")))
      << erased.err;
  const ToolResult deskCheck = RunToolWith({"--server", db.As("desk_bia"), "check"});
  EXPECT_EQ(deskCheck.status, 0);
  EXPECT_NE(deskCheck.err.find("1 erasure's texts are still in the server's table files: the register's owner, "
                               "cadastro_admin, finishes it"),
            std::string::npos)
      << deskCheck.err;
  report.Exec("ROLLBACK");
  // The next erasure tells of it and finishes it.
  const ToolResult next = RunToolWith({"--server", db.Admin(), "erase", "uriel", "--yes"});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_NE(next.err.find("cadastro-tool: 1 earlier erasure's texts were never vacuumed out of the table files; "
                          "this erasure's vacuum finishes it.\n"),
            std::string::npos)
      << next.err;
  ServerConnection admin(db.Admin());
  EXPECT_EQ(UnvacuumedErasures(admin), 0);

  // The lock not granted: a desk reading the rows in a transaction.
  ServerConnection bia(db.As("desk_bia"));
  bia.Exec("BEGIN");
  bia.Exec("SELECT count(*) FROM cadastro.rows");
  EraseServerClient(admin, t);
  const ServerVacuumReport locked = VacuumErasures(admin, 1);
  EXPECT_FALSE(locked.vacuumed);
  EXPECT_NE(locked.refused.find("lock"), std::string::npos) << locked.refused;
  bia.Exec("ROLLBACK");
  EXPECT_EQ(UnvacuumedErasures(admin), 1);

  // The owner's check finishes it.
  ExpectTheOwnersCheckFinishesTheErasure(db, admin);
  const ToolResult again = RunToolWith({"--server", db.Admin(), "check"});
  EXPECT_EQ(again.out.find("vacuumed:"), std::string::npos) << again.out;
}

// A register of each earlier schema version, written by that version's own
// functions, brought up by init and then erased.
TEST(ServerErasure, ARegisterOfAnEarlierVersionIsMigratedThenErased) {
  struct Case {
    int version;
    std::vector<const char*> writes;  // as a desk of that version
  } cases[] = {
      {1,
       {"SELECT cadastro.post_insert('Sigrid Sigilo', 'Rua Oculta', 'Xiririca')",
        "SELECT cadastro.post_insert('Bia', 'Rua B', 'Natal')",
        "SELECT cadastro.post_modify(0, false, true, false, NULL, 'Rua Oculta 2', NULL)"}},
      {2,
       {"SELECT * FROM cadastro.post_insert(NULL, NULL, 'Sigrid Sigilo', 'Rua Oculta', 'Xiririca')",
        "SELECT * FROM cadastro.post_insert(NULL, NULL, 'Bia', 'Rua B', 'Natal')",
        "SELECT * FROM cadastro.post_modify(NULL, 2, 0, false, true, false, NULL, 'Rua Oculta 2', NULL)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    TestDatabase db(false);
    {
      ServerConnection admin(db.Admin());
      ASSERT_EQ(InitServerSchema(admin, "cadastro_desk", c.version), SchemaInit::kCreated);
    }
    {
      ServerConnection ana(db.As("desk_ana"));
      for (const char* sql : c.writes) ana.Exec(sql);
    }
    const ToolResult refused = RunToolWith({"--server", db.Admin(), "erase", "sigrid", "--yes"});
    EXPECT_NE(refused.err.find("run cadastro-tool --server ... init"), std::string::npos) << refused.err;
    const ToolResult init = RunToolWith({"--server", db.Admin(), "init"});
    ASSERT_EQ(init.status, 0) << init.err;
    EXPECT_EQ(Clients(Desk(db.As("desk_bia")).table), "Sigrid Sigilo|Rua Oculta 2|Xiririca; Bia|Rua B|Natal");
    const auto [status, said] = Psql(db.As("desk_ana"), "SELECT cadastro.erase_client(0)");
    EXPECT_NE(said.find("permission denied for function erase_client"), std::string::npos) << said;

    const ToolResult erased = RunToolWith({"--server", db.Admin(), "erase", "sigrid", "--yes"});
    EXPECT_EQ(erased.status, 0) << erased.err;
    EXPECT_TRUE(std::regex_match(erased.out, RecordLine(db, "erased 2 versions of client 1"))) << erased.out;
    Desk bia(db.As("desk_bia"));
    EXPECT_EQ(Clients(bia.table), "Bia|Rua B|Natal");
    EXPECT_EQ(Log(bia.table), "+0 +1 ~2<0 x2");
    const ToolResult check = RunToolWith({"--server", db.As("desk_bia"), "check"});
    EXPECT_NE(check.out.find("  erased:       2 stored versions blanked on request\n"), std::string::npos) << check.out;
  }
}

}  // namespace
}  // namespace cadastro
