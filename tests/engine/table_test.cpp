// Changes, statuses, the change log and the view of one table, driven through
// ds::Table (the C functions only check arguments and call in here).
#include "Table.h"

#include <gtest/gtest.h>

#include "Parallel.h"
#include "TableFixture.h"
#include "Text.h"

namespace ds {
namespace {

using testing::LogText;
using testing::Outcome;
using testing::MakeData;
using testing::Row;
using testing::RowsText;
using testing::Values;
using testing::ViewNames;
using testing::ViewRows;

const std::vector<std::string> kClientColumns = {"Nome", "Emdereco", "Cidade"};

ds_row Insert(Table& t, const Row& r) {
  ds_row out = 0;
  auto v = Values(r);
  EXPECT_EQ(Outcome(t.insert(v.data(), static_cast<int>(v.size()), out)), "ok");
  return out;
}

ds_row Modify(Table& t, ds_row row, const Row& r) {
  ds_row out = 0;
  auto v = Values(r);
  EXPECT_EQ(Outcome(t.modify(row, v.data(), static_cast<int>(v.size()), out)), "ok");
  return out;
}

std::string State(const Table& t) {
  return RowsText(t.data()) + "log: " + LogText(t.data()) + "\nview: " + ViewRows(t) +
         "\nchanged: " + (t.changed() ? "yes" : "no");
}

TEST(TableTest, ChangesAreStoredAndLoggedNeverMerged) {
  Table t;
  t.adopt(MakeData({"Nome"}, {{"Ana"}, {"Bruno"}, {"Carla"}}));
  EXPECT_FALSE(t.changed());
  const ds_row davi = Insert(t, {"Davi"});          // 3
  const ds_row bruno2 = Modify(t, 1, {"Bruno 2"});  // 4 replaces 1
  Modify(t, bruno2, {"Bruno 3"});                   // 5 replaces 4
  ASSERT_EQ(t.remove(0).code(), DS_OK);
  Modify(t, davi, {"Davi 2"});                      // 6 replaces the inserted 3
  EXPECT_EQ(State(t),
            "0 D Ana\n"
            "1 R Bruno\n"
            "2 - Carla\n"
            "3 IR Davi\n"
            "4 MR Bruno 2\n"
            "5 M Bruno 3\n"
            "6 IM Davi 2\n"
            "log: +3 ~1>4 ~4>5 -0 ~3>6\n"
            // Without an ordering a new version keeps the place of the one it
            // replaces, and new rows come last.
            "view: 5 2 6\n"
            "changed: yes");
}

TEST(TableTest, HiddenRowsCannotBeChanged) {
  Table t;
  t.adopt(MakeData({"Nome"}, {{"Ana"}, {"Bruno"}}));
  Modify(t, 1, {"Bia"});
  ASSERT_EQ(t.remove(0).code(), DS_OK);
  ds_row out = 0;
  auto v = Values({"x"});
  EXPECT_EQ(t.modify(0, v.data(), 1, out).code(), DS_EROW);  // deleted
  EXPECT_EQ(t.modify(1, v.data(), 1, out).code(), DS_EROW);  // replaced
  EXPECT_EQ(t.remove(1).code(), DS_EROW);
  EXPECT_EQ(t.remove(0).code(), DS_EROW);
  EXPECT_EQ(Outcome(t.remove(99)), "6: Row 99 does not exist");
  EXPECT_EQ(t.insert(v.data(), 2, out).code(), DS_EARG);     // wrong number of values
  EXPECT_EQ(t.insert(nullptr, 1, out).code(), DS_EARG);
  EXPECT_EQ(LogText(t.data()), "~1>2 -0");
}

TEST(TableTest, LoadedLogDecidesPlaces) {
  // Rows 1..6 of the sample register: four inserted, the fourth deleted, a
  // fifth inserted, the second modified into the sixth.
  TableData d = MakeData({"Nome"}, {{"A"}, {"B"}, {"C"}, {"D"}, {"E"}, {"B2"}});
  const unsigned statuses[] = {DS_ROW_INSERTED, DS_ROW_INSERTED | DS_ROW_REPLACED, DS_ROW_INSERTED,
                               DS_ROW_INSERTED | DS_ROW_DELETED, DS_ROW_INSERTED,
                               DS_ROW_INSERTED | DS_ROW_MODIFIED};
  for (ds_row r = 0; r < 6; ++r) d.set_status(r, statuses[r]);
  d.log = {{DS_LOG_INSERT, 0, 0}, {DS_LOG_INSERT, 1, 1}, {DS_LOG_INSERT, 2, 2}, {DS_LOG_INSERT, 3, 3},
           {DS_LOG_DELETE, 3, 3}, {DS_LOG_INSERT, 4, 4}, {DS_LOG_MODIFY, 5, 1}};
  Table t;
  t.adopt(std::move(d));
  EXPECT_EQ(ViewNames(t), "A, B2, C, E");
  Modify(t, 5, {"B3"});
  EXPECT_EQ(ViewNames(t), "A, B3, C, E");
  EXPECT_EQ(t.data().status(6), unsigned{DS_ROW_INSERTED | DS_ROW_MODIFIED});
}

TEST(TableTest, ValuesAreStoredInTheirNormalForm) {
  Table t;
  t.adopt(MakeData({"Nome", "Cidade:5"}, {}));
  const ds_row r = Insert(t, {"Francisco de Assis Pereira", std::string("Rio\0 de Janeiro", 16)});
  const ds_row s = Insert(t, {"Ana   ", "Pôrto Alegre"});
  const ds_row n = Insert(t, {std::nullopt, std::nullopt});
  EXPECT_EQ(RowsText(t.data()),
            "0 I Francisco de Assis P|Rio\n"
            "1 I Ana|Pôrto\n"
            "2 I null|null\n");
  (void)r, (void)s, (void)n;
}

TEST(TableTest, OrderingFollowsTheCollatorAndKeepsStoredOrderForEqualValues) {
  Table t;
  t.adopt(MakeData({"Nome"}, {{"beto"}, {"Álvaro"}, {"alice"}, {"Bruno"}, {"amélia"}, {"Alice"},
                              {std::nullopt}, {"Beto"}, {"alice"}}));
  ASSERT_EQ(t.set_order("Nome").code(), DS_OK);
  // Accents sort beside their letters, lower case before upper case, no
  // value first; the two "alice" keep their stored order.
  EXPECT_EQ(ViewNames(t), "null, alice, alice, Alice, Álvaro, amélia, beto, Beto, Bruno");
  EXPECT_EQ(ViewRows(t), "6 2 8 5 1 4 0 7 3");
  // A new version of the first "alice" keeps its place, so still comes first
  // although its id is now the highest.
  const ds_row again = Modify(t, 2, {"alice"});
  EXPECT_EQ(ViewRows(t), "6 " + std::to_string(again) + " 8 5 1 4 0 7 3");
  // A new row goes to its place at once.
  Insert(t, {"Amanda"});
  EXPECT_EQ(ViewNames(t), "null, alice, alice, Alice, Álvaro, Amanda, amélia, beto, Beto, Bruno");
}

// After the first ordering a column keeps each text's rank, not its key: a
// text added later is placed among the ranks by the texts of rows holding
// them, and one no row had keeps its key between two ranks.
TEST(TableTest, RowsAddedAfterTheFirstOrderingTakeTheirPlaceAmongTheRanks) {
  struct Case {
    std::vector<Row> stored;
    std::vector<const char*> added;
    const char* view;
  };
  const Case cases[] = {
      {{{"Bruno"}, {"Ana"}, {"Carla"}, {"Ana"}, {"Eva"}},
       {"Beto", "Ana", "Zeca", "Aaron", "Beto", "Bia", "beto"},
       "Aaron, Ana, Ana, Ana, beto, Beto, Beto, Bia, Bruno, Carla, Eva, Zeca"},
      // Texts whose keys begin alike far beyond their first bytes, ranked
      // and added, told apart only by their last letters or their capitals.
      {{{"Maria da Silva Souza"}, {"Maria da Silva Santos"}, {"maria da silva souza"}},
       {"Maria da Silva Sousa", "MARIA DA SILVA SOUZA", "Maria da Silva Souza", "Maria da Silva Santo",
        "MARIA DA SILVA SOUSA"},
       "Maria da Silva Santo, Maria da Silva Santos, Maria da Silva Sousa, MARIA DA SILVA SOUSA, "
       "maria da silva souza, Maria da Silva Souza, Maria da Silva Souza, MARIA DA SILVA SOUZA"},
  };
  for (const Case& c : cases) {
    Table t;
    t.adopt(MakeData({"Nome:40"}, c.stored));
    ASSERT_EQ(t.set_order("Nome").code(), DS_OK);
    for (const char* name : c.added) Insert(t, {name});
    EXPECT_EQ(ViewNames(t), c.view);
    // Ordered again from the ranks, the added texts among them.
    ASSERT_EQ(t.set_order("").code(), DS_OK);
    ASSERT_EQ(t.set_order("Nome").code(), DS_OK);
    EXPECT_EQ(ViewNames(t), c.view);
  }
}

// A blanked row's text is gone, so a rank whose rows are all blanked can no
// longer be compared with: texts added later are placed by the ranks that
// rows still hold, and by another row of the same text when there is one.
TEST(TableTest, BlankedRowsLeaveTheOrderingOfLaterRowsRight) {
  Table t;
  t.adopt(MakeData({"Nome"}, {{"Ana"}, {"Bruno"}, {"Carla"}, {"Dora"}, {"Dora"}}));
  ASSERT_EQ(t.set_order("Nome").code(), DS_OK);
  Insert(t, {"Bruno B"});  // kept with its key, just above "Bruno"
  Modify(t, 1, {"Eva"});
  Modify(t, 3, {"Fábio"});
  ASSERT_EQ(t.blank(1).code(), DS_OK);  // no row holds "Bruno" now
  ASSERT_EQ(t.blank(3).code(), DS_OK);  // row 4 still holds "Dora"
  for (const char* name : {"Bruno C", "Bruno A", "Dora", "Dalva", "Dorinha"}) Insert(t, {name});
  const std::string expected = "Ana, Bruno A, Bruno B, Bruno C, Carla, Dalva, Dora, Dora, Dorinha, Eva, Fábio";
  EXPECT_EQ(ViewNames(t), expected);
  ASSERT_EQ(t.set_order("").code(), DS_OK);
  ASSERT_EQ(t.set_order("Nome").code(), DS_OK);
  EXPECT_EQ(ViewNames(t), expected);
}

TEST(TableTest, OrderingBySeveralFieldsAndBack) {
  Table t;
  t.adopt(MakeData({"Nome", "Cidade"},
                   {{"Carla", "Porto"}, {"Ana", "Lisboa"}, {"Bruno", "Porto"}, {"Ana", "Braga"}}));
  ASSERT_EQ(t.set_order("cidade; NOME").code(), DS_OK);
  EXPECT_EQ(ViewRows(t), "3 1 2 0");
  ASSERT_EQ(t.set_order("Nome;Cidade").code(), DS_OK);
  EXPECT_EQ(ViewRows(t), "3 1 2 0");
  ASSERT_EQ(t.set_order("Nome").code(), DS_OK);
  EXPECT_EQ(ViewRows(t), "1 3 2 0");
  EXPECT_EQ(Outcome(t.set_order("Nome;Telefone")), std::to_string(DS_ENOFIELD) + ": Field 'Telefone' not found");
  EXPECT_EQ(ViewRows(t), "1 3 2 0");  // the previous ordering stays
  ASSERT_EQ(t.set_order("").code(), DS_OK);
  EXPECT_EQ(ViewRows(t), "0 1 2 3");
}

struct FilterCase {
  const char* expression;
  unsigned options;
  const char* view;
};

TEST(TableTest, FilterMatchesNamesWithCaseAndAccentsIgnoredOnRequest) {
  constexpr unsigned kCi = DS_FILTER_CASE_INSENSITIVE;
  const FilterCase cases[] = {
      {"Nome like'joao%'", kCi, "João Silva, JOÃO, joão"},
      {"Nome like'JOÃO%'", kCi, "João Silva, JOÃO, joão"},
      {"Nome like'João%'", 0, "João Silva"},
      {"Nome like'jo%'", kCi, "João Silva, joana, JOÃO, Joaquim, joão"},
      // A null name is taken as the empty text: every pattern that accepts
      // "" accepts it, and no other.
      {"Nome like'%'", kCi, "João Silva, joana, JOÃO, Maria João, null, Joaquim, , joão"},
      {"Nome like'%'", 0, "João Silva, joana, JOÃO, Maria João, null, Joaquim, , joão"},
      {"Nome like'%%'", kCi, "João Silva, joana, JOÃO, Maria João, null, Joaquim, , joão"},
      {"Nome like'_%'", kCi, "João Silva, joana, JOÃO, Maria João, Joaquim, joão"},
      {"Nome like'%_'", 0, "João Silva, joana, JOÃO, Maria João, Joaquim, joão"},
      {"Nome like'%joão%'", kCi, "João Silva, JOÃO, Maria João, joão"},
      {"Nome like'jo_o%'", kCi, "João Silva, JOÃO, joão"},
      {"Nome like'joão silva%'", kCi, "João Silva"},      // longer than one head
      {"Nome like'joao silva pereira%'", kCi, ""},
      {"Nome like'joão'", kCi, "JOÃO, joão"},
      {"Nome like''", 0, "null, "},
      {"Nome like'x%'", kCi, ""},
      {"Nome like'a''b%'", kCi, ""},
  };
  Table t;
  t.adopt(MakeData({"Nome"}, {{"João Silva"}, {"joana"}, {"JOÃO"}, {"Maria João"}, {std::nullopt},
                              {"Joaquim"}, {""}, {"joão"}}));
  for (const FilterCase& c : cases) {
    ASSERT_EQ(Outcome(t.set_filter(c.expression, c.options)), "ok") << c.expression;
    EXPECT_EQ(ViewNames(t), c.view) << c.expression << " options " << c.options;
  }
}

TEST(TableTest, RefusedFilterLeavesThePreviousOneInForce) {
  Table t;
  t.adopt(MakeData({"Nome"}, {{"Ana"}, {"Bruno"}}));
  ASSERT_EQ(t.set_filter("Nome like'a%'", DS_FILTER_CASE_INSENSITIVE).code(), DS_OK);
  EXPECT_EQ(t.set_filter("Nome like'b%", DS_FILTER_CASE_INSENSITIVE).code(), DS_EBADFILTER);
  EXPECT_EQ(t.set_filter("Apelido like'b%'", DS_FILTER_CASE_INSENSITIVE).code(), DS_ENOFIELD);
  EXPECT_EQ(t.set_filter("Nome like'b%'", 8).code(), DS_EARG);
  EXPECT_EQ(ViewNames(t), "Ana");
  ASSERT_EQ(t.set_filter(nullptr, 0).code(), DS_OK);
  EXPECT_EQ(ViewNames(t), "Ana, Bruno");
}

TEST(TableTest, ViewFollowsChangesUnderFilterAndOrdering) {
  Table t;
  t.adopt(MakeData({"Nome"}, {{"Carla"}, {"alberto"}, {"Bruno"}, {"Amélia"}}));
  ASSERT_EQ(t.set_order("Nome").code(), DS_OK);
  ASSERT_EQ(t.set_filter("Nome like'a%'", DS_FILTER_CASE_INSENSITIVE).code(), DS_OK);
  EXPECT_EQ(ViewNames(t), "alberto, Amélia");
  const ds_row ana = Insert(t, {"Ana"});
  const ds_row zeca = Insert(t, {"Zeca"});
  EXPECT_EQ(ViewNames(t), "alberto, Amélia, Ana");
  size_t pos = 0;
  ASSERT_EQ(t.view_find(ana, pos).code(), DS_OK);
  EXPECT_EQ(pos, 2u);
  EXPECT_EQ(t.view_find(zeca, pos).code(), DS_EROW);       // stored, but filtered out
  const ds_row bia = Modify(t, ana, {"Bia"});       // no longer passes: leaves the view
  EXPECT_EQ(ViewNames(t), "alberto, Amélia");
  EXPECT_EQ(t.view_find(ana, pos).code(), DS_EROW);        // replaced
  EXPECT_EQ(t.view_find(bia, pos).code(), DS_EROW);
  Modify(t, 2, {"Abel"});                           // "Bruno" now passes
  EXPECT_EQ(ViewNames(t), "Abel, alberto, Amélia");
  ASSERT_EQ(t.remove(t.view_row(1)).code(), DS_OK);
  EXPECT_EQ(ViewNames(t), "Abel, Amélia");
  ASSERT_EQ(t.set_filter("", 0).code(), DS_OK);
  EXPECT_EQ(ViewNames(t), "Abel, Amélia, Bia, Carla, Zeca");
  for (size_t i = 0; i < t.view_count(); ++i) {
    ASSERT_EQ(t.view_find(t.view_row(i), pos).code(), DS_OK);
    EXPECT_EQ(pos, i);
  }
}

TEST(TableTest, DefiningColumns) {
  Table t;
  EXPECT_EQ(t.define_column("Nome", DS_TYPE_STRING, 20, DS_ATTR_UNNAMED).code(), DS_OK);
  const std::tuple<const char*, int, int, unsigned> refused[] = {
      {"NOME", DS_TYPE_STRING, 20, 0},  // duplicate, case ignored
      {"", DS_TYPE_STRING, 20, 0},      {nullptr, DS_TYPE_STRING, 20, 0},
      {"Idade", 2, 20, 0},              {"Cidade", DS_TYPE_STRING, 0, 0},
      {"Cidade", DS_TYPE_STRING, 8193, 0}, {"Cidade", DS_TYPE_STRING, 20, 64},
  };
  for (const auto& [name, type, width, attributes] : refused)
    EXPECT_EQ(t.define_column(name, type, width, attributes).code(), DS_EARG) << (name ? name : "(null)");
  Insert(t, {"Ana"});
  EXPECT_EQ(t.define_column("Cidade", DS_TYPE_STRING, 20, 0).code(), DS_EARG);  // rows exist now
  EXPECT_EQ(t.data().column_count(), 1);
}

}  // namespace
}  // namespace ds

namespace ds {
namespace {

// A large table loaded from a packet folds its first column in the
// background; changes made at once, before that fold is done, and the first
// search that ignores case see the same rows as on a table folded on use.
TEST(TableTest, ChangesRightAfterALargeLoadAndTheFirstSearchAgree) {
  std::vector<Row> rows;
  for (int i = 0; i < 100000; ++i) {
    const char* const kNames[] = {"\xC3\x81vila ", "Bruno ", "ana "};  // Ávila
    rows.push_back({kNames[i % 3] + std::to_string(i)});
  }
  std::string packet;
  {
    Table source;
    source.adopt(MakeData({"Nome"}, rows));
    ASSERT_TRUE(source.set_stream_form(DS_FORM_XML).ok());
    ASSERT_TRUE(source.render(packet).ok());
  }
  Table t;
  ASSERT_EQ(Outcome(t.load(reinterpret_cast<const uint8_t*>(packet.data()), packet.size())), "ok");
  Modify(t, 1, {"\xC3\x81lvaro"});  // Bruno 1 -> Álvaro
  ASSERT_EQ(t.remove(0).code(), DS_OK);     // Ávila 0
  Insert(t, {"\xC3\xA1lvaro novo"});  // álvaro novo
  ASSERT_EQ(Outcome(t.set_filter("Nome LIKE 'a%'", DS_FILTER_CASE_INSENSITIVE)), "ok");
  EXPECT_EQ(t.view_count(), 100000u - 33333u - 1u + 1u + 1u);
  ASSERT_EQ(t.set_filter("Nome LIKE 'b%'", DS_FILTER_CASE_INSENSITIVE).code(), DS_OK);
  EXPECT_EQ(t.view_count(), 33333u - 1u);
}

}  // namespace
}  // namespace ds

namespace ds {
namespace {

size_t OneCpu() { return 1; }
size_t EightCpus() { return 8; }

// A table large enough to be filtered in pieces on several threads shows the
// same rows in the same order as one filtered on a single thread, for every
// kind of pattern, nulls included.
TEST(TableTest, AFilterScannedInPiecesKeepsTheViewOrder) {
  std::vector<Row> rows;
  const char* const kNames[] = {"Jo\xC3\xA3o", "jonas", "Ana", "JOANA", "Bia", "j"};
  for (int i = 0; i < 1600000; ++i) {
    if (i % 7 == 3) rows.push_back({std::nullopt});
    else rows.push_back({std::string(kNames[(i * 5) % 6]) + " " + std::to_string(i % 9973)});
  }
  const struct {
    const char* filter;
    unsigned options;
  } kCases[] = {
      {"Nome like 'j%'", DS_FILTER_CASE_INSENSITIVE},
      {"Nome like 'joa%'", DS_FILTER_CASE_INSENSITIVE},
      {"Nome like 'joana 1%'", DS_FILTER_CASE_INSENSITIVE},
      {"Nome like 'Jo%'", 0},
      {"Nome like '%a 7%'", DS_FILTER_CASE_INSENSITIVE},
      {"Nome like '%'", DS_FILTER_CASE_INSENSITIVE},
      {"Nome like 'bia 42'", DS_FILTER_CASE_INSENSITIVE},
      {"Nome like 'zz%'", DS_FILTER_CASE_INSENSITIVE},
  };
  const CpuCounter system = SetCpuCounter(&OneCpu);
  std::vector<std::string> expected;
  {
    Table one;
    one.adopt(MakeData({"Nome"}, rows));
    for (const auto& c : kCases) {
      ASSERT_EQ(Outcome(one.set_filter(c.filter, c.options)), "ok");
      expected.push_back(ViewRows(one));
    }
  }
  SetCpuCounter(&EightCpus);
  Table eight;
  eight.adopt(MakeData({"Nome"}, rows));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    // Each filter first from nothing, then after the one before it.
    ASSERT_EQ(Outcome(eight.set_filter(nullptr, 0)), "ok");
    ASSERT_EQ(Outcome(eight.set_filter(kCases[i].filter, kCases[i].options)), "ok");
    EXPECT_EQ(ViewRows(eight), expected[i]) << kCases[i].filter;
    if (i == 0) continue;
    ASSERT_EQ(Outcome(eight.set_filter(kCases[i - 1].filter, kCases[i - 1].options)), "ok");
    ASSERT_EQ(Outcome(eight.set_filter(kCases[i].filter, kCases[i].options)), "ok");
    EXPECT_EQ(ViewRows(eight), expected[i]) << kCases[i].filter << " after " << kCases[i - 1].filter;
  }
  SetCpuCounter(system);
}

}  // namespace
}  // namespace ds
