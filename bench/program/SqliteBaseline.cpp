/*
 * Copies the visible rows of a register into an in-memory SQLite table and times prefix counts and
 * full orderings over it. Filling the table and preparing the statements stay outside the timings.
 * Statements are prepared once and reset after each use, so a run pays for execution alone. SQLite
 * errors become exceptions through Check, and the connection is closed on both ways out.
 */
#include "SqliteBaseline.h"

#include <sqlite3.h>

#include <stdexcept>

#include "Measure.h"

namespace bench {
namespace {

// Accepts the row and done codes as well, so one check serves exec, prepare and step.
void Check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string("sqlite ") + what + ": " + sqlite3_errmsg(db));
}

// Owns a prepared statement and finalizes it at the end of its scope. If preparing fails the
// constructor throws, with the SQL text in the message.
struct Statement {
  Statement(sqlite3* db, const char* sql) : db(db) { Check(db, sqlite3_prepare_v2(db, sql, -1, &s, nullptr), sql); }
  ~Statement() { sqlite3_finalize(s); }
  sqlite3* db;
  sqlite3_stmt* s = nullptr;
};

void Fill(sqlite3* db, const ds_table* t) {
  Check(db, sqlite3_exec(db, "CREATE TABLE clients(Nome TEXT, Emdereco TEXT, Cidade TEXT)", nullptr, nullptr, nullptr),
        "create");
  // One transaction around all the inserts spares a commit for each row.
  Check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
  Statement insert(db, "INSERT INTO clients VALUES (?, ?, ?)");
  const size_t n = ds_view_count(t);
  for (size_t i = 0; i < n; ++i) {
    ds_row row = 0;
    ds_view_row(t, i, &row);
    for (int c = 0; c < 3; ++c) {
      ds_value v{};
      ds_get_value(t, row, c, &v);
      // Engine columns count from 0 and SQLite parameters from 1, so column 2 goes to parameter 3.
      // SQLITE_TRANSIENT makes SQLite copy the text during the call.
      if (v.is_null) sqlite3_bind_null(insert.s, c + 1);
      else sqlite3_bind_text(insert.s, c + 1, v.text, static_cast<int>(v.length), SQLITE_TRANSIENT);
    }
    Check(db, sqlite3_step(insert.s), "insert");
    // A statement that has been stepped must be reset before new values can be bound to it.
    sqlite3_reset(insert.s);
  }
  Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
}

long Count(Statement& count, const std::string& pattern) {
  sqlite3_bind_text(count.s, 1, pattern.data(), static_cast<int>(pattern.size()), SQLITE_TRANSIENT);
  Check(count.db, sqlite3_step(count.s), "count");
  const long n = static_cast<long>(sqlite3_column_int64(count.s, 0));
  sqlite3_reset(count.s);
  return n;
}

// Steps through every row of the ordering, reading each row's id so the
// rows are really produced.
long long StepAll(Statement& order) {
  long long sum = 0;
  int rc;
  while ((rc = sqlite3_step(order.s)) == SQLITE_ROW) sum += sqlite3_column_int64(order.s, 0);
  // The loop ends on the first code that is not a row: done passes here, an error throws.
  Check(order.db, rc, "order");
  sqlite3_reset(order.s);
  return sum;
}

}  // namespace

SqliteFigures MeasureSqlite(const ds_table* t, const std::vector<std::string>& prefixes, int runs) {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) throw std::runtime_error("sqlite: cannot open");
  SqliteFigures figures;
  try {
    Fill(db, t);
    Statement count(db, "SELECT count(*) FROM clients WHERE Nome LIKE ?");
    for (const std::string& prefix : prefixes) {
      std::vector<double> times;
      long n = 0;
      for (int r = 0; r < runs; ++r) {
        const int64_t start = NowNs();
        // The prefix "jo" is sent as "jo%". LIKE ignores the case of ASCII letters by default, and
        // a % or _ inside the prefix would act as a wildcard.
        n = Count(count, prefix + "%");
        times.push_back(MsBetween(start, NowNs()));
      }
      figures.likeMs.push_back(Median(times));
      figures.likeCounts.push_back(n);
    }
    // The table has no index on these columns, so each run sorts all the rows anew.
    Statement byNome(db, "SELECT rowid FROM clients ORDER BY Nome");
    Statement byCidade(db, "SELECT rowid FROM clients ORDER BY Cidade");
    for (auto [statement, out] : {std::pair{&byNome, &figures.orderNomeMs}, std::pair{&byCidade, &figures.orderCidadeMs}}) {
      std::vector<double> times;
      for (int r = 0; r < runs; ++r) {
        const int64_t start = NowNs();
        // The volatile sink keeps the sum in use, so the compiler cannot discard it.
        volatile long long sink = StepAll(*statement);
        (void)sink;
        times.push_back(MsBetween(start, NowNs()));
      }
      *out = Median(times);
    }
  } catch (...) {
    // The statements live inside the try block and are already finalized here; sqlite3_close
    // refuses a connection that still has open ones.
    sqlite3_close(db);
    throw;
  }
  sqlite3_close(db);
  return figures;
}

}  // namespace bench
