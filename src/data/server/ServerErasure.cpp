#include "ServerErasure.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "ServerConnection.h"
#include "ServerErrors.h"

namespace cadastro {

namespace {

constexpr const char kOwner[] = "(SELECT pg_get_userbyid(nspowner) FROM pg_namespace WHERE nspname = 'cadastro')";

}  // namespace

std::string ServerRegisterOwner(ServerConnection& connection) {
  return connection.Exec((std::string("SELECT ") + kOwner).c_str()).Text(0, 0);
}

bool ConnectedAsRegisterOwner(ServerConnection& connection) {
  return connection.Exec((std::string("SELECT current_user = ") + kOwner).c_str()).Text(0, 0) == "t";
}

std::string ServerRegisterPlace(ServerConnection& connection) {
  // A connection over a Unix socket has no server address: the server is
  // then the machine's own.
  ServerResult place = connection.Exec(
      "SELECT current_database(), COALESCE(host(inet_server_addr()), 'localhost'), current_setting('port')");
  return "database " + place.Text(0, 0) + " on server " + place.Text(0, 1) + " port " + place.Text(0, 2);
}

int64_t EraseServerClient(ServerConnection& connection, ds_row row) {
  // The function is the owner's alone; a desk is told so before the
  // server's bare refusal of its right to call it.
  if (!ConnectedAsRegisterOwner(connection))
    throw EServerError("Only the register's owner, " + ServerRegisterOwner(connection) +
                       ", may erase a client on the server; " + connection.User() +
                       " is not: ask the office's administrator to erase it");
  const std::string stored = std::to_string(row);
  return connection.Exec("SELECT cadastro.erase_client($1)", {stored}).Number(0, 0);
}

int64_t UnvacuumedErasures(ServerConnection& connection) {
  return connection.Exec("SELECT count(*) FROM cadastro.erasures WHERE NOT vacuumed").Number(0, 0);
}

namespace {

// The transactions open now that may keep the erased versions, other than
// this session's: those of this database (by virtual transaction id), whose
// snapshots may still see them, and those of the server's other databases
// that were given a transaction id older than the newest erasure's (by that
// id), which every new snapshot counts as running, so that even the
// vacuum's own keeps the old versions while one is open. pg_locks shows
// every session's to any login, where pg_stat_activity shows another user's
// snapshot only to a privileged one.
constexpr const char kOpenTransactions[] =
    "SELECT 'v' || l.virtualxid, format('session %s of %s (%s)', a.pid, a.usename, "
    "       COALESCE(NULLIF(a.application_name, ''), a.backend_type, 'no application name')) "
    "  FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
    " WHERE l.locktype = 'virtualxid' AND l.granted AND l.pid <> pg_backend_pid() "
    "   AND a.datname = current_database() "
    "UNION ALL "
    "SELECT 'x' || l.transactionid, format('session %s of %s in database %s (%s)', a.pid, a.usename, "
    "       COALESCE(a.datname, 'none'), "
    "       COALESCE(NULLIF(a.application_name, ''), a.backend_type, 'no application name')) "
    "  FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
    " WHERE l.locktype = 'transactionid' AND l.mode = 'ExclusiveLock' AND l.granted "
    "   AND l.pid <> pg_backend_pid() AND a.datname IS DISTINCT FROM current_database() "
    "   AND age(l.transactionid) > (SELECT min(age(xmin)) FROM cadastro.erasures WHERE NOT vacuumed)";

// Waits up to `seconds` for the transactions open now to end; the ones
// still open then, and the replication slots that hold back the removal
// of old versions, named.
std::vector<std::string> WaitForOldSnapshots(ServerConnection& connection, int seconds) {
  ServerResult open = connection.Exec(kOpenTransactions);
  std::vector<std::string> ids;
  ids.reserve(static_cast<size_t>(open.Rows()));
  for (int i = 0; i < open.Rows(); ++i) ids.push_back(open.Text(i, 0));
  std::vector<std::string> holders;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!ids.empty()) {
    holders.clear();
    ServerResult now = connection.Exec(kOpenTransactions);
    std::vector<std::string> still;
    for (int i = 0; i < now.Rows(); ++i)
      if (std::find(ids.begin(), ids.end(), now.Text(i, 0)) != ids.end()) {
        still.push_back(now.Text(i, 0));
        holders.push_back(now.Text(i, 1));
      }
    ids = still;
    if (ids.empty() || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ServerResult slots = connection.Exec(
      "SELECT format('replication slot %s', slot_name) FROM pg_replication_slots "
      "WHERE xmin IS NOT NULL OR (catalog_xmin IS NOT NULL AND (database IS NULL OR database = current_database()))");
  for (int i = 0; i < slots.Rows(); ++i) holders.push_back(slots.Text(i, 0));
  return holders;
}

// Whether `table`, just rewritten by VACUUM FULL, holds its live versions
// only, as far as its line pointers show. The rewrite writes every version
// it keeps one after the other, so an old version it had to keep (a
// snapshot somewhere still saw it) between live ones leaves a line pointer
// no live version has: the live versions fill every block from its first
// line pointer on, and every block holds one. An old version is written
// after the version that replaced it, so one that comes last in its block
// leaves no such trace: the transactions that could make the rewrite keep
// one are waited for first (WaitForOldSnapshots).
bool HoldsLiveVersionsOnly(ServerConnection& connection, const std::string& table) {
  const std::string sql =
      "SELECT COALESCE(bool_and(versions = last), true) AND count(*) = pg_relation_size('" + table +
      "') / current_setting('block_size')::bigint "
      "FROM (SELECT (ctid::text::point)[0] AS block, count(*) AS versions, max((ctid::text::point)[1]) AS last "
      "      FROM " +
      table + " GROUP BY 1) blocks";
  return connection.Exec(sql.c_str()).Text(0, 0) == "t";
}

// VACUUM FULL of `tables`, made again while `checked` kept an old version
// (the oldest snapshot of the database moves on as other transactions end,
// those of the server's other databases included), for `seconds` at most.
bool VacuumFull(ServerConnection& connection, const std::string& tables, const std::string& checked, int seconds) {
  const std::string vacuum = "VACUUM FULL " + tables;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (int attempt = 1;; ++attempt) {
    connection.Exec(vacuum.c_str());
    if (HoldsLiveVersionsOnly(connection, checked)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50 * attempt, 500)));
  }
}

}  // namespace

ServerVacuumReport VacuumErasures(ServerConnection& connection, int lockWaitSeconds) {
  ServerVacuumReport report;
  const std::string upTo = connection.Exec("SELECT COALESCE(max(id), 0) FROM cadastro.erasures").Text(0, 0);
  report.holders = WaitForOldSnapshots(connection, lockWaitSeconds);
  const std::string wait = std::to_string(lockWaitSeconds) + "s";
  connection.Exec("SELECT set_config('lock_timeout', $1, false)", {wait});
  bool clean = false;
  try {
    // VACUUM FULL rewrites each table with its TOAST table and indexes into
    // new files and removes the old ones.
    clean = VacuumFull(connection, "cadastro.rows, cadastro.change_log, cadastro.erased_rows", "cadastro.rows",
                       lockWaitSeconds);
    connection.Exec("ANALYZE cadastro.rows");
  } catch (const EServerError& e) {
    report.refused = e.what();
  }
  connection.Exec("RESET lock_timeout");
  if (!report.refused.empty()) return report;
  if (!clean && report.holders.empty())
    report.holders.push_back("a transaction of this server's other databases, older than the erasure");
  if (clean && report.holders.empty()) {
    connection.Exec("UPDATE cadastro.erasures SET vacuumed = true WHERE NOT vacuumed AND id <= $1", {upTo});
    report.vacuumed = true;
  }
  ServerResult rights = connection.Exec(
      "SELECT rolsuper, pg_has_role(current_user, 'pg_checkpoint', 'MEMBER') FROM pg_roles "
      "WHERE rolname = current_user");
  if (rights.Text(0, 0) == "t") {
    // The statistics catalog keeps the rows ANALYZE replaced until it is
    // rewritten too.
    report.checkpointed = VacuumFull(connection, "pg_catalog.pg_statistic", "pg_catalog.pg_statistic", lockWaitSeconds);
    connection.Exec("CHECKPOINT");
    if (report.checkpointed) return report;
  }
  report.forAdministrator = {"VACUUM FULL pg_catalog.pg_statistic;"};
  // The statistics catalog is a superuser's to rewrite; a login that may
  // make a checkpoint (pg_checkpoint) leaves only that to do.
  if (rights.Text(0, 1) == "t")
    connection.Exec("CHECKPOINT");
  else
    report.forAdministrator.emplace_back("CHECKPOINT;");
  return report;
}

}  // namespace cadastro
