// The engine's filter and ordering over deterministic client registers of 10
// thousand, 100 thousand and 1 million rows, against the same work done by
// SQLite in memory in the same run.
//
//  - BM_Refilter1 / BM_Refilter3: a new name search, a 1- or 3-letter prefix
//    with case ignored, unrelated to the one before (so the whole table is
//    scanned), on a table that has been filtered before (the folded names are
//    in place, as they are from the second keystroke on). Goal at 1 million
//    rows: at most 5 ms, and at most a tenth of SQLite's
//    `SELECT count(*) ... WHERE nome LIKE 'x%'`.
//  - BM_TypeName: one keystroke of typing "maria" into the search box, from
//    the empty box on (each search narrows the one before).
//  - BM_FirstOrderNome / BM_FirstOrderCidade: the first ordering of a freshly
//    loaded table by that column, sort keys included, against SQLite's
//    `SELECT rowid ... ORDER BY` read to the end. Goal at 1 million rows: at
//    most 300 ms.
//  - BM_ChangeOrdered: one modification posted to a table ordered by Nome
//    and filtered, the view kept up to date.
//
// Counter `x_sqlite`: our time over SQLite's for the same question, both
// measured in this run. SQLite compares bytes (its LIKE folds ASCII letters
// only, its ORDER BY uses no collator), so it does less work than we do.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ClientNames.h"
#include "Table.h"
#include "TableData.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::vector<datagen::Client> Clients(size_t rows) {
  datagen::Random random(0xCADA5);
  std::vector<datagen::Client> out;
  out.reserve(rows);
  for (size_t i = 0; i < rows; ++i) out.push_back(datagen::MakeClient(random));
  return out;
}

// The register as a large file's reading leaves it: read in parts, one a
// thread, joined in order.
ds::TableData MakeRegister(const std::vector<datagen::Client>& clients) {
  constexpr size_t kParts = 8;
  ds::TableData t;
  t.columns = {{"Nome", DS_TYPE_STRING, 20, DS_ATTR_UNNAMED},
               {"Emdereco", DS_TYPE_STRING, 20, DS_ATTR_UNNAMED},
               {"Cidade", DS_TYPE_STRING, 20, DS_ATTR_UNNAMED}};
  std::vector<ds::TableData> parts(kParts);
  for (size_t k = 0; k < kParts; ++k) {
    ds::TableData& part = parts[k];
    part.columns = t.columns;
    const size_t begin = clients.size() * k / kParts, end = clients.size() * (k + 1) / kParts;
    part.reserve(end - begin, (end - begin) * 48);
    for (size_t i = begin; i < end; ++i) {
      const datagen::Client& c = clients[i];
      const ds_value v[3] = {{c.nome.data(), c.nome.size(), 0},
                             {c.emdereco.data(), c.emdereco.size(), 0},
                             {c.cidade.data(), c.cidade.size(), 0}};
      part.append_row(v, DS_ROW_INSERTED);
    }
  }
  t.append_parts(parts);
  return t;
}

// Everything one size needs, built once per run.
struct Register {
  std::vector<datagen::Client> clients;
  ds::TableData data;
  sqlite3* db = nullptr;
};

void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
    std::abort();
  }
}

sqlite3* MakeSqlite(const std::vector<datagen::Client>& clients) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  Exec(db, "CREATE TABLE clients(nome TEXT, emdereco TEXT, cidade TEXT)");
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO clients VALUES(?, ?, ?)", -1, &insert, nullptr);
  for (const datagen::Client& c : clients) {
    sqlite3_bind_text(insert, 1, c.nome.data(), static_cast<int>(c.nome.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, c.emdereco.data(), static_cast<int>(c.emdereco.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, c.cidade.data(), static_cast<int>(c.cidade.size()), SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "COMMIT");
  return db;
}

Register& Get(size_t rows) {
  static std::map<size_t, std::unique_ptr<Register>> registers;
  auto& r = registers[rows];
  if (!r) {
    r = std::make_unique<Register>();
    r->clients = Clients(rows);
    r->data = MakeRegister(r->clients);
    r->db = MakeSqlite(r->clients);
  }
  return *r;
}

std::unique_ptr<ds::Table> FreshTable(const Register& r) {
  auto t = std::make_unique<ds::Table>();
  ds::TableData copy = r.data;
  t->adopt(std::move(copy));
  return t;
}

// The best of a few runs of one SQLite query, read to the end.
double SqliteSeconds(sqlite3* db, const std::string& sql, int runs) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    sqlite3_stmt* st = nullptr;
    const auto t0 = Clock::now();
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    int64_t sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW) sink += sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(sink);
    best = std::min(best, Seconds(t0, Clock::now()));
  }
  return best;
}

const char* const kOnePrefix[] = {"m", "j", "a", "c", "r", "s", "p", "l"};
const char* const kThreePrefix[] = {"mar", "joa", "ana", "car", "rod", "seb", "pau", "luc"};

void Refilter(benchmark::State& state, const char* const* prefixes) {
  Register& r = Get(static_cast<size_t>(state.range(0)));
  auto t = FreshTable(r);
  (void)t->set_filter("Nome like'z%'", DS_FILTER_CASE_INSENSITIVE);  // the first keystroke
  size_t i = 0, kept = 0;
  double total = 0;
  for (auto _ : state) {
    const std::string filter = std::string("Nome like'") + prefixes[i++ % 8] + "%'";
    const auto t0 = Clock::now();
    if (!t->set_filter(filter.c_str(), DS_FILTER_CASE_INSENSITIVE).ok()) state.SkipWithError("filter");
    const double took = Seconds(t0, Clock::now());
    state.SetIterationTime(took);
    total += took;
    kept += t->view_count();
  }
  double sqlite = 0;
  for (int k = 0; k < 8; ++k)
    sqlite += SqliteSeconds(r.db, std::string("SELECT count(*) FROM clients WHERE nome LIKE '") + prefixes[k] + "%'", 2);
  sqlite /= 8;
  state.counters["kept_rows"] = static_cast<double>(kept) / static_cast<double>(state.iterations());
  state.counters["sqlite_ms"] = sqlite * 1e3;
  state.counters["x_sqlite"] = total / static_cast<double>(state.iterations()) / sqlite;
}

void BM_Refilter1(benchmark::State& state) { Refilter(state, kOnePrefix); }

void BM_TypeName(benchmark::State& state) {
  Register& r = Get(static_cast<size_t>(state.range(0)));
  auto t = FreshTable(r);
  (void)t->set_filter("Nome like'%'", DS_FILTER_CASE_INSENSITIVE);
  const char* const typed[] = {"%", "m%", "ma%", "mar%", "mari%", "maria%"};
  size_t i = 0;
  for (auto _ : state) {
    const std::string filter = std::string("Nome like'") + typed[i++ % 6] + "'";
    const auto t0 = Clock::now();
    if (!t->set_filter(filter.c_str(), DS_FILTER_CASE_INSENSITIVE).ok()) state.SkipWithError("filter");
    state.SetIterationTime(Seconds(t0, Clock::now()));
  }
}
void BM_Refilter3(benchmark::State& state) { Refilter(state, kThreePrefix); }

void FirstOrder(benchmark::State& state, const char* field, const char* sql_column) {
  Register& r = Get(static_cast<size_t>(state.range(0)));
  double total = 0;
  for (auto _ : state) {
    auto t = FreshTable(r);
    const auto t0 = Clock::now();
    if (!t->set_order(field).ok()) state.SkipWithError("order");
    const double took = Seconds(t0, Clock::now());
    state.SetIterationTime(took);
    total += took;
    benchmark::DoNotOptimize(t->view_row(0));
  }
  const double sqlite =
      SqliteSeconds(r.db, std::string("SELECT rowid FROM clients ORDER BY ") + sql_column, 3);
  state.counters["sqlite_ms"] = sqlite * 1e3;
  state.counters["x_sqlite"] = total / static_cast<double>(state.iterations()) / sqlite;
}

void BM_FirstOrderNome(benchmark::State& state) { FirstOrder(state, "Nome", "nome"); }
void BM_FirstOrderCidade(benchmark::State& state) { FirstOrder(state, "Cidade", "cidade"); }

void BM_ChangeOrdered(benchmark::State& state) {
  Register& r = Get(static_cast<size_t>(state.range(0)));
  auto t = FreshTable(r);
  (void)t->set_order("Nome");
  (void)t->set_filter("Nome like'%'", DS_FILTER_CASE_INSENSITIVE);
  datagen::Random random(7);
  for (auto _ : state) {
    const datagen::Client c = datagen::MakeClient(random);
    const ds_value v[3] = {{c.nome.data(), c.nome.size(), 0},
                           {c.emdereco.data(), c.emdereco.size(), 0},
                           {c.cidade.data(), c.cidade.size(), 0}};
    ds_row out = 0;
    const ds_row row = t->view_row(random.below(static_cast<uint32_t>(t->view_count())));
    const auto t0 = Clock::now();
    if (!t->modify(row, v, 3, out).ok()) state.SkipWithError("modify");
    state.SetIterationTime(Seconds(t0, Clock::now()));
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : {10000, 100000, 1000000}) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->UseManualTime();
}

BENCHMARK(BM_Refilter1)->Apply(Sizes);
BENCHMARK(BM_Refilter3)->Apply(Sizes);
BENCHMARK(BM_TypeName)->Apply(Sizes);
BENCHMARK(BM_FirstOrderNome)->Apply(Sizes);
BENCHMARK(BM_FirstOrderCidade)->Apply(Sizes);
BENCHMARK(BM_ChangeOrdered)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
