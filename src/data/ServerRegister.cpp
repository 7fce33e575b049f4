#include "ServerRegister.h"

#include <chrono>
#include <future>

#include "ServerErrors.h"
#include "ServerPacket.h"
#include "ServerSchema.h"

namespace cadastro {
namespace {

int64_t Big64(const char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return static_cast<int64_t>(v);
}

int64_t FieldNumber(const CopyTupleReader::Field& field) {
  if (!field.data) return -1;
  if (field.length == 8) return Big64(field.data);
  if (field.length == 2)
    return static_cast<int16_t>((static_cast<unsigned char>(field.data[0]) << 8) |
                                static_cast<unsigned char>(field.data[1]));
  throw EServerError("The register on the server cannot be read: a number of " +
                     std::to_string(field.length) + " bytes");
}

ServerParam Param(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  return std::string_view(*value);
}

}  // namespace

struct ServerRegister::Pending {
  int kind;
  ds_row row;
  ds_row replaced;
  ServerRowValues values;
};

ServerRegister::ServerRegister(const std::string& conninfo) : conninfo_(conninfo), connection_(conninfo) {
  RequireServerSchema(connection_);
}

namespace {

// Ends a read-only transaction however the reading ends.
struct EndRead {
  ServerConnection& connection;
  ~EndRead() {
    try {
      connection.Exec("ROLLBACK");
    } catch (...) {
    }
  }
};

std::vector<ServerLogEntry> ReadLog(ServerConnection& connection) {
  std::vector<ServerLogEntry> log;
  CopyTupleReader reader;
  connection.CopyOut(
      "COPY (SELECT kind, row_id, replaced FROM cadastro.change_log ORDER BY seq) TO STDOUT (FORMAT binary)",
      [&](const char* bytes, size_t length) {
        reader.Feed(bytes, length, [&](const std::vector<CopyTupleReader::Field>& f) {
          if (f.size() != 3) throw EServerError("The register on the server cannot be read: a log entry");
          log.push_back({static_cast<int>(FieldNumber(f[0])), FieldNumber(f[1]), FieldNumber(f[2])});
        });
      });
  return log;
}

}  // namespace

void ServerRegister::Load(EngineTable& table, std::vector<ServerLogStamp>* stamps) {
  // The log and the rows are as large as each other: they are read at once,
  // the log on a second connection that shares this one's snapshot, so both
  // see the same register.
  connection_.Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  const EndRead endRead{connection_};
  const std::string snapshot = connection_.Exec("SELECT pg_export_snapshot()").Text(0, 0);
  // The snapshot's name is the server's own (hexadecimal digits and dashes);
  // SET TRANSACTION SNAPSHOT takes no parameter, so it is checked before use.
  if (snapshot.empty() || snapshot.find_first_not_of("0123456789ABCDEFabcdef-") != std::string::npos)
    throw EServerError("The server named its snapshot oddly: " + snapshot);
  ServerConnection logConnection(conninfo_);
  logConnection.Exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
  const EndRead endLogRead{logConnection};
  logConnection.Exec(("SET TRANSACTION SNAPSHOT '" + snapshot + "'").c_str());
  std::future<std::vector<ServerLogEntry>> log =
      std::async(std::launch::async, [&logConnection] { return ReadLog(logConnection); });
  // Whatever happens here, the log's reading ends before its connection goes.
  struct WaitForLog {
    std::future<std::vector<ServerLogEntry>>& log;
    ~WaitForLog() {
      if (log.valid()) log.wait();
    }
  } waitForLog{log};

  std::vector<ServerColumn> columns;
  ServerResult found = connection_.Exec("SELECT name, width, attributes FROM cadastro.columns ORDER BY position");
  columns.reserve(static_cast<size_t>(found.Rows()));
  for (int i = 0; i < found.Rows(); ++i)
    columns.push_back({found.Text(i, 0), static_cast<int>(found.Number(i, 1)),
                       static_cast<unsigned>(found.Number(i, 2))});
  const auto expected =
      static_cast<size_t>(connection_.Exec("SELECT pg_relation_size('cadastro.rows')").Number(0, 0));
  // Rows are never changed once written, so the table holds them in the
  // order of their numbers, and a plain scan (from its start: no scan
  // joined midway) gives them so, faster than the index's order. Should it
  // not, they are read again in order.
  connection_.Exec("SET LOCAL synchronize_seqscans = off");
  struct OutOfOrder {};
  std::unique_ptr<ServerPacketBuilder> builder;
  auto readRows = [&](const char* sql) {
    builder = std::make_unique<ServerPacketBuilder>(columns, expected);
    CopyTupleReader rowReader;
    connection_.CopyOut(sql, [&](const char* bytes, size_t length) {
      rowReader.Feed(bytes, length, [&](const std::vector<CopyTupleReader::Field>& f) {
        if (f.empty()) throw EServerError("The register on the server cannot be read: an empty row");
        const int64_t id = FieldNumber(f[0]);
        if (id != static_cast<int64_t>(builder->Rows())) throw OutOfOrder{};
        builder->AddRow(id, f.data() + 1, f.size() - 1);
      });
    });
  };
  try {
    readRows("COPY cadastro.rows (id, nome, emdereco, cidade) TO STDOUT (FORMAT binary)");
  } catch (const OutOfOrder&) {
    readRows("COPY (SELECT id, nome, emdereco, cidade FROM cadastro.rows ORDER BY id) TO STDOUT (FORMAT binary)");
  }
  if (stamps) {
    ServerResult made = connection_.Exec(
        "SELECT COALESCE(to_char(made_at, 'YYYY-MM-DD HH24:MI:SS'), ''), made_by "
        "FROM cadastro.change_log ORDER BY seq");
    stamps->clear();
    stamps->reserve(static_cast<size_t>(made.Rows()));
    for (int i = 0; i < made.Rows(); ++i) stamps->push_back({made.Text(i, 0), made.Text(i, 1)});
  }
  table.Load(builder->Finish(log.get()));
}

std::vector<ServerRegister::Pending> ServerRegister::EntriesAfter(size_t known) {
  const std::string after = std::to_string(known);
  ServerResult found = connection_.Exec(
      "SELECT l.kind, l.row_id, l.replaced, r.nome, r.emdereco, r.cidade "
      "FROM cadastro.change_log l LEFT JOIN cadastro.rows r ON r.id = l.row_id AND l.kind <> 3 "
      "WHERE l.seq > $1 ORDER BY l.seq",
      {after});
  std::vector<Pending> entries;
  entries.reserve(static_cast<size_t>(found.Rows()));
  for (int i = 0; i < found.Rows(); ++i) {
    Pending entry;
    entry.kind = static_cast<int>(found.Number(i, 0));
    entry.row = static_cast<ds_row>(found.Number(i, 1));
    entry.replaced = found.IsNull(i, 2) ? entry.row : static_cast<ds_row>(found.Number(i, 2));
    if (entry.kind != DS_LOG_DELETE)
      for (int c = 3; c < 6; ++c) entry.values.push_back(found.Value(i, c));
    entries.push_back(std::move(entry));
  }
  return entries;
}

void ServerRegister::Replay(EngineTable& table, const std::vector<Pending>& entries) {
  for (const Pending& entry : entries) {
    ds_row stored = entry.row;
    switch (entry.kind) {
      case DS_LOG_INSERT: stored = table.Insert(entry.values); break;
      case DS_LOG_MODIFY: stored = table.Modify(entry.replaced, entry.values); break;
      case DS_LOG_DELETE: table.Delete(entry.row); break;
      default: break;
    }
    // The table numbers rows as the server does; a table out of step with it
    // is read again whole.
    if (stored != entry.row) {
      Load(table);
      return;
    }
  }
}

bool ServerRegister::CatchUp(EngineTable& table) {
  std::vector<Pending> entries = EntriesAfter(table.LogCount());
  if (entries.empty()) return false;
  Replay(table, entries);
  return true;
}

ds_row ServerRegister::PostInsert(EngineTable& table, const ServerRowValues& values) {
  if (values.size() != 3) throw EServerError("A register on a server has three columns");
  ServerConnection::Transaction transaction(connection_);
  ServerResult posted = connection_.Exec("SELECT cadastro.post_insert($1, $2, $3)",
                                         {Param(values[0]), Param(values[1]), Param(values[2])});
  const auto row = static_cast<ds_row>(posted.Number(0, 0));
  std::vector<Pending> entries = EntriesAfter(table.LogCount());
  transaction.Commit();
  Replay(table, entries);
  return row;
}

ds_row ServerRegister::PostModify(EngineTable& table, ds_row row, const ServerRowValues& values,
                                  const std::vector<bool>& changed) {
  if (values.size() != 3 || changed.size() != 3) throw EServerError("A register on a server has three columns");
  const std::string edited = std::to_string(row);
  auto flag = [&](size_t i) -> ServerParam { return changed[i] ? "true" : "false"; };
  ServerConnection::Transaction transaction(connection_);
  ServerResult posted = connection_.Exec("SELECT cadastro.post_modify($1, $2, $3, $4, $5, $6, $7)",
                                         {edited, flag(0), flag(1), flag(2), Param(values[0]),
                                          Param(values[1]), Param(values[2])});
  const auto stored = static_cast<ds_row>(posted.Number(0, 0));
  std::vector<Pending> entries = EntriesAfter(table.LogCount());
  transaction.Commit();
  Replay(table, entries);
  return stored;
}

std::optional<ds_row> ServerRegister::PostDelete(EngineTable& table, ds_row row) {
  const std::string edited = std::to_string(row);
  ServerConnection::Transaction transaction(connection_);
  ServerResult posted = connection_.Exec("SELECT cadastro.post_delete($1)", {edited});
  std::optional<ds_row> deleted;
  if (!posted.IsNull(0, 0)) deleted = static_cast<ds_row>(posted.Number(0, 0));
  std::vector<Pending> entries = EntriesAfter(table.LogCount());
  transaction.Commit();
  Replay(table, entries);
  return deleted;
}

void ServerRegister::Listen() {
  connection_.Exec("LISTEN cadastro_changes");
  listening_ = connection_.Generation();
}

bool ServerRegister::TakeNotifications() {
  // A broken connection is made again in steps that never wait for the
  // server, an attempt every few seconds, so that a desk that only browses
  // hears of changes again once the server is back.
  constexpr std::chrono::seconds kRetryEvery{3};
  if (!connection_.Healthy()) {
    const auto now = std::chrono::steady_clock::now();
    if (!connection_.Reconnecting()) {
      if (now - lastAttempt_ < kRetryEvery) return false;
      lastAttempt_ = now;
    }
    if (!connection_.ReconnectStep()) return false;
  }
  if (listening_ != connection_.Generation()) {
    // Made again after a break: whatever was told meanwhile is lost, so the
    // caller catches up in any case.
    Listen();
    return true;
  }
  return connection_.TakeNotifications();
}

bool ServerRegister::IsEmpty() {
  return connection_.Exec("SELECT EXISTS (SELECT 1 FROM cadastro.rows)").Text(0, 0) == "f";
}

void ServerRegister::PushWhole(const EngineTable& file) {
  if (file.ColumnCount() != 3)
    throw EServerError("A register on a server has three columns; this one has " +
                       std::to_string(file.ColumnCount()));
  if (file.ParamFlag("DISABLE_EDITS") || file.ParamFlag("DISABLE_INSERTS") || file.ParamFlag("DISABLE_DELETES"))
    throw EServerError("The register forbids changes (a flag another program wrote); a server register cannot");
  ServerConnection::Transaction transaction(connection_);
  connection_.Exec("SELECT pg_advisory_xact_lock(4242001)");
  if (!IsEmpty()) throw EServerError("The register on the server holds clients already; push needs an empty one");
  for (int i = 0; i < 3; ++i) {
    const ds_column column = file.Column(i);
    const std::string position = std::to_string(i), width = std::to_string(column.width),
                      attributes = std::to_string(column.attributes);
    connection_.Exec("UPDATE cadastro.columns SET name = $2, width = $3, attributes = $4 WHERE position = $1",
                     {position, std::string_view(column.name), width, attributes});
  }
  // The rows and entries are the file's, checked by the engine as it loaded
  // them: they go in as they are, numbered as the file numbers them, past
  // the triggers that check one desk's change at a time.
  connection_.Exec("ALTER TABLE cadastro.rows DISABLE TRIGGER USER");
  connection_.Exec("ALTER TABLE cadastro.change_log DISABLE TRIGGER USER");

  const size_t rows = file.RowCount();
  size_t created = 0;
  for (size_t i = 0; i < file.LogCount(); ++i)
    if (file.LogEntry(i).kind != DS_LOG_DELETE) ++created;
  const size_t baseRows = rows - created;

  connection_.CopyIn("COPY cadastro.rows (id, base, nome, emdereco, cidade) FROM STDIN (FORMAT binary)",
                     [&](const std::function<void(const char*, size_t)>& send) {
                       CopyTupleWriter writer;
                       for (ds_row row = 0; row < rows; ++row) {
                         writer.BeginTuple(5);
                         writer.Int64(row);
                         writer.Bool(row < baseRows);
                         for (int c = 0; c < 3; ++c) {
                           const std::optional<std::string> value = file.Value(row, c);
                           writer.Text(value ? &*value : nullptr);
                         }
                         if (writer.Bytes().size() > (1U << 20)) {
                           send(writer.Bytes().data(), writer.Bytes().size());
                           writer.Bytes().clear();
                         }
                       }
                       writer.End();
                       send(writer.Bytes().data(), writer.Bytes().size());
                     });
  // The file keeps no time for its entries: they are marked as pushed.
  connection_.CopyIn("COPY cadastro.change_log (seq, kind, row_id, replaced, made_at) FROM STDIN (FORMAT binary)",
                     [&](const std::function<void(const char*, size_t)>& send) {
                       CopyTupleWriter writer;
                       for (size_t i = 0; i < file.LogCount(); ++i) {
                         const ds_log_entry entry = file.LogEntry(i);
                         writer.BeginTuple(5);
                         writer.Int64(static_cast<int64_t>(i) + 1);
                         writer.Int16(static_cast<int16_t>(entry.kind));
                         writer.Int64(entry.row);
                         if (entry.kind == DS_LOG_MODIFY) {
                           writer.Int64(entry.replaced);
                         } else {
                           writer.Text(nullptr);
                         }
                         writer.Text(nullptr);
                         if (writer.Bytes().size() > (1U << 20)) {
                           send(writer.Bytes().data(), writer.Bytes().size());
                           writer.Bytes().clear();
                         }
                       }
                       writer.End();
                       send(writer.Bytes().data(), writer.Bytes().size());
                     });
  connection_.Exec("ALTER TABLE cadastro.rows ENABLE TRIGGER USER");
  connection_.Exec("ALTER TABLE cadastro.change_log ENABLE TRIGGER USER");
  connection_.Exec("SELECT pg_notify('cadastro_changes', '')");
  transaction.Commit();
}

size_t ServerRegister::PushChanges(const EngineTable& file) {
  EngineTable server(file.Api());
  Load(server);
  if (file.ColumnCount() != server.ColumnCount())
    throw EServerError("The file is not the server's register: it has other columns");
  // The shared part: the log entries both hold alike, and the rows they and
  // the rows before the log account for.
  const size_t serverCreated = [&] {
    size_t n = 0;
    for (size_t i = 0; i < server.LogCount(); ++i)
      if (server.LogEntry(i).kind != DS_LOG_DELETE) ++n;
    return n;
  }();
  RegisterBase shared;
  shared.rows = server.RowCount() - serverCreated;  // the rows stored before the log began
  auto sameEntry = [](const ds_log_entry& a, const ds_log_entry& b) {
    return a.kind == b.kind && a.row == b.row && (a.kind != DS_LOG_MODIFY || a.replaced == b.replaced);
  };
  auto sameRow = [&](ds_row row) {
    if (row >= file.RowCount() || row >= server.RowCount()) return false;
    for (int c = 0; c < server.ColumnCount(); ++c)
      if (file.Value(row, c) != server.Value(row, c)) return false;
    return true;
  };
  for (ds_row row = 0; row < shared.rows; ++row)
    if (!sameRow(row))
      throw EServerError("The file is not the server's register carried further: row " + std::to_string(row) +
                         " differs");
  // Entries alike up to the first that another desk made differently (the
  // same kind on the same row number, with other values, is another's).
  while (shared.logEntries < server.LogCount() && shared.logEntries < file.LogCount()) {
    const ds_log_entry ours = file.LogEntry(shared.logEntries);
    if (!sameEntry(ours, server.LogEntry(shared.logEntries))) break;
    if (ours.kind != DS_LOG_DELETE && !sameRow(ours.row)) break;
    if (ours.kind != DS_LOG_DELETE) ++shared.rows;
    ++shared.logEntries;
  }
  // A file that shares no change with a register that has some is another
  // register, whatever its rows are.
  if (shared.logEntries == 0 && server.LogCount() > 0)
    throw EServerError("The file is not the server's register carried further: it shares none of its changes");
  SendChanges(file, shared);
  return file.LogCount() - shared.logEntries;
}

void ServerRegister::SendChanges(const EngineTable& table, RegisterBase base) {
  ServerConnection::Transaction transaction(connection_);
  // This session's new rows get the server's numbers as they are stored.
  std::vector<int64_t> serverRow(table.RowCount(), -1);
  for (size_t r = 0; r < base.rows && r < serverRow.size(); ++r) serverRow[r] = static_cast<int64_t>(r);
  auto values = [&](ds_row row) {
    ServerRowValues v;
    for (int c = 0; c < 3; ++c) v.push_back(table.Value(row, c));
    return v;
  };
  for (size_t i = base.logEntries; i < table.LogCount(); ++i) {
    const ds_log_entry entry = table.LogEntry(i);
    if (entry.kind == DS_LOG_INSERT) {
      const ServerRowValues v = values(entry.row);
      ServerResult posted = connection_.Exec("SELECT cadastro.post_insert($1, $2, $3)",
                                             {Param(v[0]), Param(v[1]), Param(v[2])});
      serverRow[entry.row] = posted.Number(0, 0);
    } else if (entry.kind == DS_LOG_MODIFY) {
      const ServerRowValues now = values(entry.row), before = values(entry.replaced);
      const std::string edited = std::to_string(serverRow[entry.replaced]);
      auto flag = [&](size_t c) -> ServerParam { return now[c] != before[c] ? "true" : "false"; };
      ServerResult posted = connection_.Exec(
          "SELECT cadastro.post_modify($1, $2, $3, $4, $5, $6, $7)",
          {edited, flag(0), flag(1), flag(2), Param(now[0]), Param(now[1]), Param(now[2])});
      serverRow[entry.row] = posted.Number(0, 0);
    } else {
      const std::string edited = std::to_string(serverRow[entry.row]);
      connection_.Exec("SELECT cadastro.post_delete($1)", {edited});
    }
  }
  transaction.Commit();
}

}  // namespace cadastro
