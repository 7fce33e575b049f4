// The merge of two sessions over one register, against a model that knows
// nothing of rows and versions: each client is one identity whose value a
// session sets or removes. Random pairs of sessions start from one register,
// each saves in turn (both orders); the merged table must show what the
// model says and hold every posted change of both sessions.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <random>

#include "Packets.h"
#include "RegisterMerge.h"

namespace cadastro {
namespace {

using test::RenderTable;
using test::Row;

const EngineApi& Api() { return EngineLibrary::Load(); }

OwnedTable Load(const std::vector<uint8_t>& bytes) {
  OwnedTable t(Api().ds_create(), TableDeleter{&Api()});
  EXPECT_EQ(Api().ds_load(t.get(), bytes.data(), bytes.size()), DS_OK);
  return t;
}

Row ValuesOf(const ds_table* t, ds_row row) {
  Row out;
  for (int c = 0; c < Api().ds_column_count(t); ++c) {
    ds_value v{};
    EXPECT_EQ(Api().ds_get_value(t, row, c, &v), DS_OK);
    out.push_back(v.is_null ? std::nullopt : std::optional<std::string>(std::string(v.text, v.length)));
  }
  return out;
}

// The engine's form of `row`, borrowing its texts: `row` must outlive it.
std::vector<ds_value> Values(const Row& row) {
  std::vector<ds_value> out;
  for (const auto& v : row) out.push_back(v ? ds_value{v->data(), v->size(), 0} : ds_value{nullptr, 0, 1});
  return out;
}

std::string Text(const Row& row) {
  std::string s;
  for (const auto& v : row) s += (v ? *v : "<null>") + "|";
  return s;
}

std::vector<std::string> VisibleRows(const ds_table* t) {
  std::vector<std::string> out;
  for (size_t p = 0; p < Api().ds_view_count(t); ++p) {
    ds_row row = 0;
    EXPECT_EQ(Api().ds_view_row(t, p, &row), DS_OK);
    out.push_back(Text(ValuesOf(t, row)));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The values stored by every insert and modification logged from `from` on.
std::vector<std::string> PostedValues(const ds_table* t, size_t from) {
  std::vector<std::string> out;
  for (size_t i = from; i < Api().ds_log_count(t); ++i) {
    ds_log_entry e{};
    EXPECT_EQ(Api().ds_get_log(t, i, &e), DS_OK);
    if (e.kind != DS_LOG_DELETE) out.push_back(Text(ValuesOf(t, e.row)));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// ---- The model: clients by identity, no rows, no versions ----

struct Change {
  enum Kind { kSet, kRemove } kind;
  int client;
  Row values;  // kSet
};

// A session working on its own table, recording each posted change as a
// change of a client's identity.
class Session {
 public:
  Session(const std::vector<uint8_t>& base, const std::map<ds_row, int>& clientOfRow, char tag)
      : table_(Load(base)), clientOfRow_(clientOfRow), tag_(tag) {}

  void RandomChange(std::mt19937& random, int& nextClient) {
    std::vector<ds_row> visible;
    for (size_t p = 0; p < Api().ds_view_count(table_.get()); ++p) {
      ds_row row = 0;
      Api().ds_view_row(table_.get(), p, &row);
      visible.push_back(row);
    }
    const int pick = static_cast<int>(random() % 10);
    if (visible.empty() || pick < 3) {
      Row values = NewValues(random);
      ds_row row = 0;
      std::vector<ds_value> in = Values(values);
      ASSERT_EQ(Api().ds_insert(table_.get(), in.data(), 3, &row), DS_OK);
      clientOfRow_[row] = nextClient;
      changes_.push_back({Change::kSet, nextClient++, values});
      return;
    }
    const ds_row row = visible[random() % visible.size()];
    const int client = clientOfRow_.at(row);
    if (pick < 7) {
      Row values = NewValues(random);
      std::vector<ds_value> in = Values(values);
      ds_row added = 0;
      ASSERT_EQ(Api().ds_modify(table_.get(), row, in.data(), 3, &added), DS_OK);
      clientOfRow_[added] = client;
      changes_.push_back({Change::kSet, client, values});
    } else {
      ASSERT_EQ(Api().ds_delete(table_.get(), row), DS_OK);
      changes_.push_back({Change::kRemove, client, {}});
    }
  }

  ds_table* table() const { return table_.get(); }
  const std::vector<Change>& changes() const { return changes_; }

 private:
  Row NewValues(std::mt19937& random) {
    // A value that tells which session posted it; a null now and then.
    const std::string name = std::string(1, tag_) + std::to_string(++posted_);
    std::optional<std::string> city;
    if (random() % 4) city = "C" + std::to_string(random() % 5);
    return {name, "Rua " + name, city};
  }

  OwnedTable table_;
  std::map<ds_row, int> clientOfRow_;
  std::vector<Change> changes_;
  char tag_;
  int posted_ = 0;
};

using Clients = std::map<int, Row>;  // live clients

// What the second saver's removals did not do: the client was removed by
// the first already, or changed by the first (whose edit then stays).
struct NoOps {
  size_t alreadyRemoved = 0, changedByFirst = 0;
};

// The first saver's changes as made; the second's by the merge rules in the
// model's terms: a set of a removed client brings it back, a removal of a
// removed client does nothing, and neither does a removal of a client the
// first changed, unless the second set it again itself.
Clients Expected(Clients clients, const Session& first, const Session& second, NoOps& noOps) {
  std::set<int> changed;
  for (const Change& c : first.changes()) {
    if (c.kind == Change::kSet) {
      if (clients.count(c.client)) changed.insert(c.client);
      clients[c.client] = c.values;
    } else {
      clients.erase(c.client);
    }
  }
  noOps = {};
  for (const Change& c : second.changes()) {
    if (c.kind == Change::kSet) {
      clients[c.client] = c.values;
      changed.erase(c.client);
    } else if (!clients.count(c.client)) {
      ++noOps.alreadyRemoved;
    } else if (changed.count(c.client)) {
      ++noOps.changedByFirst;
    } else {
      clients.erase(c.client);
    }
  }
  return clients;
}

std::vector<std::string> Listing(const Clients& clients) {
  std::vector<std::string> out;
  for (const auto& [id, row] : clients) out.push_back(Text(row));
  std::sort(out.begin(), out.end());
  return out;
}

// A register with some history of its own: a few rows, some replaced, some
// deleted; its visible rows are the model's first clients.
std::vector<uint8_t> RandomBase(std::mt19937& random, std::map<ds_row, int>& clientOfRow,
                                Clients& clients, int& nextClient) {
  test::PacketBuilder b;
  std::vector<ds_row> live;
  const int rows = static_cast<int>(random() % 6);
  for (int i = 0; i < rows; ++i) live.push_back(b.Insert({"Base" + std::to_string(i), "Rua", "Recife"}));
  for (size_t i = 0; i < live.size(); ++i) {
    switch (random() % 4) {
      case 0:
        live[i] = b.Modify(live[i], {"Base" + std::to_string(i) + "m", std::nullopt, "Olinda"});
        break;
      case 1:
        b.Delete(live[i]);
        live[i] = 0xFFFFFFFFu;
        break;
    }
  }
  std::vector<uint8_t> bytes = b.Render();
  OwnedTable t = Load(bytes);
  for (ds_row row : live) {
    if (row == 0xFFFFFFFFu) continue;
    clientOfRow[row] = nextClient;
    clients[nextClient++] = ValuesOf(t.get(), row);
  }
  return bytes;
}

TEST(RegisterMerge, RandomPairsOfSessionsInBothOrdersKeepEveryPostedChange) {
  std::mt19937 random(20261218);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::map<ds_row, int> clientOfRow;
    Clients base;
    int nextClient = 0;
    const std::vector<uint8_t> bytes = RandomBase(random, clientOfRow, base, nextClient);
    const RegisterBase read = BaseOf(Api(), Load(bytes).get());

    Session a(bytes, clientOfRow, 'A'), b(bytes, clientOfRow, 'B');
    const int changesA = static_cast<int>(random() % 8), changesB = static_cast<int>(random() % 8);
    for (int i = 0; i < changesA; ++i) a.RandomChange(random, nextClient);
    for (int i = 0; i < changesB; ++i) b.RandomChange(random, nextClient);
    if (HasFatalFailure()) return;

    for (const auto& [first, second] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
      const std::vector<uint8_t> disk = RenderTable(first->table(), DS_FORM_XML);
      MergedRegister merged = MergeRegister(Api(), second->table(), read, disk.data(), disk.size());
      ASSERT_TRUE(merged.table) << merged.status.Reason();

      NoOps noOps;
      const Clients expected = Expected(base, *first, *second, noOps);
      EXPECT_EQ(VisibleRows(merged.table.get()), Listing(expected));
      EXPECT_EQ(merged.deletionsAlreadyMade, noOps.alreadyRemoved);
      EXPECT_EQ(merged.deletionsOfChangedClients, noOps.changedByFirst);

      // Every posted change of both is logged: the first's as it saved them,
      // the second's replayed after them.
      std::vector<std::string> posted = PostedValues(first->table(), read.logEntries);
      const std::vector<std::string> own = PostedValues(second->table(), read.logEntries);
      posted.insert(posted.end(), own.begin(), own.end());
      std::sort(posted.begin(), posted.end());
      EXPECT_EQ(PostedValues(merged.table.get(), read.logEntries), posted);
      EXPECT_EQ(Api().ds_log_count(merged.table.get()),
                Api().ds_log_count(first->table()) + second->changes().size() - noOps.alreadyRemoved -
                    noOps.changedByFirst);

      // And the merged register is itself the same register carried further,
      // for a third session that read the first one's save.
      const RegisterBase third = BaseOf(Api(), Load(disk).get());
      const std::vector<uint8_t> again = RenderTable(merged.table.get());
      OwnedTable reader = Load(disk);
      EXPECT_TRUE(MergeRegister(Api(), reader.get(), third, again.data(), again.size()).table);
    }
  }
}

// The merge rules case by case on the sample register: row 0 Ana, row 2 Caio,
// row 4 Eva and row 5 (Bia, the new version of row 1) are visible.
TEST(RegisterMerge, RulesForTheSameRowTouchedByBoth) {
  struct Step {
    char op;  // 'i' insert, 'm' modify, 'd' delete
    ds_row row;
    const char* name;
  };
  struct Case {
    const char* what;
    std::vector<Step> disk, session;
    const char* expected;  // visible names, sorted
  } cases[] = {
      {"both insert", {{'i', 0, "Alfa"}}, {{'i', 0, "Beta"}}, "Alfa Ana Souza Beta Bia Lima Caio Prado Eva Mota"},
      {"a modification of a row left visible", {}, {{'m', 0, "Ana2"}}, "Ana2 Bia Lima Caio Prado Eva Mota"},
      {"a modification of a row replaced there: its newest version",
       {{'m', 0, "AnaDisk"}}, {{'m', 0, "AnaHere"}}, "AnaHere Bia Lima Caio Prado Eva Mota"},
      {"a modification of a row deleted there comes back",
       {{'d', 0, ""}}, {{'m', 0, "AnaHere"}}, "AnaHere Bia Lima Caio Prado Eva Mota"},
      {"a modification after it came back changes the new row",
       {{'d', 0, ""}}, {{'m', 0, "Ana2"}, {'m', 6, "Ana3"}}, "Ana3 Bia Lima Caio Prado Eva Mota"},
      {"a deletion of a row deleted there does nothing", {{'d', 2, ""}}, {{'d', 2, ""}}, "Ana Souza Bia Lima Eva Mota"},
      {"a deletion of a row changed there leaves the change",
       {{'m', 5, "Bia2"}, {'m', 6, "Bia3"}}, {{'d', 5, ""}}, "Ana Souza Bia3 Caio Prado Eva Mota"},
      {"a deletion of a row changed there and changed here deletes it",
       {{'m', 5, "Bia2"}}, {{'m', 5, "BiaHere"}, {'d', 6, ""}}, "Ana Souza Caio Prado Eva Mota"},
      {"a session's own new row, changed and deleted", {{'i', 0, "Alfa"}},
       {{'i', 0, "Beta"}, {'m', 6, "Beta2"}, {'d', 7, ""}}, "Alfa Ana Souza Bia Lima Caio Prado Eva Mota"},
  };
  const std::vector<uint8_t> sample = test::SamplePacket();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnedTable disk = Load(sample), session = Load(sample);
    const RegisterBase read = BaseOf(Api(), session.get());
    for (auto [table, steps] : {std::pair{disk.get(), &c.disk}, std::pair{session.get(), &c.session}}) {
      for (const Step& s : *steps) {
        const Row row = {s.name, "Rua", "Recife"};
        std::vector<ds_value> in = Values(row);
        ds_row added = 0;
        int rc = s.op == 'i'   ? Api().ds_insert(table, in.data(), 3, &added)
                 : s.op == 'm' ? Api().ds_modify(table, s.row, in.data(), 3, &added)
                               : Api().ds_delete(table, s.row);
        ASSERT_EQ(rc, DS_OK) << s.op << s.row;
      }
    }
    const std::vector<uint8_t> bytes = RenderTable(disk.get());
    MergedRegister merged = MergeRegister(Api(), session.get(), read, bytes.data(), bytes.size());
    ASSERT_TRUE(merged.table) << merged.status.Reason();
    std::string names;
    for (const std::string& row : VisibleRows(merged.table.get()))
      names += (names.empty() ? "" : " ") + row.substr(0, row.find('|'));
    EXPECT_EQ(names, c.expected);
  }
}

TEST(RegisterMerge, AFileThatIsNotTheSameRegisterCarriedFurtherIsNotMerged) {
  const std::vector<uint8_t> sample = test::SamplePacket();
  OwnedTable session = Load(sample);
  const RegisterBase read = BaseOf(Api(), session.get());
  const Row row = {"Beta", "Rua", "Recife"};
  std::vector<ds_value> in = Values(row);
  ds_row added = 0;
  ASSERT_EQ(Api().ds_insert(session.get(), in.data(), 3, &added), DS_OK);

  test::PacketBuilder otherColumns({{"Nome", 20}, {"Fone", 12}});
  otherColumns.Insert({"Ana", "555"});
  std::vector<uint8_t> truncated = test::SamplePacket(DS_FORM_XML);
  truncated.resize(truncated.size() / 2);
  // The sample's history with another first name: the same log, a shared
  // row that differs.
  test::PacketBuilder renamed;
  {
    OwnedTable t = Load(sample);
    Row first = ValuesOf(t.get(), 0);
    first[0] = "Anabela";
    renamed.Insert(first);
    for (ds_row r : {ds_row{1}, ds_row{2}, ds_row{3}}) renamed.Insert(ValuesOf(t.get(), r));
    renamed.Delete(3);
    renamed.Insert(ValuesOf(t.get(), 4));
    renamed.Modify(1, ValuesOf(t.get(), 5));
  }
  // Rows that were all inserted: entry 5 of the sample's log is a deletion.
  const std::vector<uint8_t> otherHistory = test::NamesPacket("Ana Bia Caio Davi Eva Bia Zeca");

  struct Case {
    const char* what;
    std::vector<uint8_t> disk;
    const char* reason;
  } cases[] = {
      {"another register", otherColumns.Render(), "it has other columns"},
      {"a register cut short", truncated, "it is not a register: "},
      {"an empty file", {}, "it is not a register: "},
      {"a shared row changed", renamed.Render(), "row 1 differs from the one read"},
      {"another history", otherHistory, "its change log differs at entry 5"},
      {"fewer rows", test::NamesPacket("Ana"), "it holds fewer rows than were read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MergedRegister merged = MergeRegister(Api(), session.get(), read, c.disk.data(), c.disk.size());
    EXPECT_FALSE(merged.table);
    EXPECT_EQ(merged.status.Reason().rfind(c.reason, 0), 0u) << merged.status.Reason();
  }
}

}  // namespace
}  // namespace cadastro
