#include "ServerRegister.h"

#include <chrono>
#include <future>

#include "FieldText.h"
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

void ServerRegister::Load(EngineTable& table, std::vector<LogStamp>* stamps) {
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
  const std::string identity = connection_.Exec("SELECT id::text FROM cadastro.register").Text(0, 0);
  table.Load(builder->Finish(log.get()));
  table.SetParam(kServerRegisterParam, identity);
  table.SetParam(kServerPositionParam, std::to_string(table.LogCount()));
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
  table.SetParam(kServerPositionParam, std::to_string(table.LogCount()));
}

std::vector<ds_row> ServerRegister::ErasedRows() {
  ServerResult erased = connection_.Exec("SELECT row_id FROM cadastro.erased_rows ORDER BY row_id");
  std::vector<ds_row> rows;
  rows.reserve(static_cast<size_t>(erased.Rows()));
  for (int i = 0; i < erased.Rows(); ++i) rows.push_back(static_cast<ds_row>(erased.Number(i, 0)));
  erasedRows_ = rows.size();
  return rows;
}

bool ServerRegister::BlankErased(EngineTable& table) {
  // Erasures are rare and each blanks a client's few versions: the whole
  // list is read, so that a copy loaded or replayed at any time is blanked.
  bool blanked = false;
  for (const ds_row row : ErasedRows()) {
    if (row >= table.RowCount() || !(table.RowStatus(row) & (DS_ROW_DELETED | DS_ROW_REPLACED))) continue;
    bool holdsText = false;
    for (int c = 0; c < table.ColumnCount() && !holdsText; ++c) holdsText = table.Value(row, c).has_value();
    if (!holdsText) continue;
    table.BlankRow(row);
    blanked = true;
  }
  return blanked;
}

bool ServerRegister::CatchUp(EngineTable& table) {
  std::vector<Pending> entries = EntriesAfter(table.LogCount());
  if (!entries.empty()) Replay(table, entries);
  const bool blanked = BlankErased(table);
  return !entries.empty() || blanked;
}

namespace {

std::optional<std::string> BaseParam(const ServerChangeOrigin& origin) {
  if (!origin.base) return std::nullopt;
  return std::to_string(*origin.base);
}

// The answer of a post function (cadastro.post_answer lines); `client` names
// the client in a conflict.
ServerPostAnswer ReadAnswer(const ServerResult& result, const std::string& client) {
  if (result.Rows() == 0) throw EServerError("The server gave no answer to a change");
  ServerPostAnswer answer;
  const std::string outcome = result.Text(0, 0);
  if (outcome == "done") {
    answer.outcome = ServerPostAnswer::Outcome::kDone;
  } else if (outcome == "taken") {
    answer.outcome = ServerPostAnswer::Outcome::kTaken;
  } else if (outcome == "gone") {
    answer.outcome = ServerPostAnswer::Outcome::kGone;
  } else if (outcome == "erased") {
    answer.outcome = ServerPostAnswer::Outcome::kErased;
  } else if (outcome == "conflict") {
    answer.outcome = ServerPostAnswer::Outcome::kConflict;
  } else {
    throw EServerError("The server answered a change with " + outcome);
  }
  if (!result.IsNull(0, 1)) answer.stored = static_cast<ds_row>(result.Number(0, 1));
  if (answer.outcome == ServerPostAnswer::Outcome::kConflict)
    for (int i = 0; i < result.Rows(); ++i)
      answer.conflicts.push_back({client, result.Value(i, 2).value_or(""), result.Value(i, 3), result.Value(i, 4)});
  return answer;
}

constexpr const char kAnswerColumns[] = "SELECT outcome, stored, column_name, server_value, desk_value FROM ";

}  // namespace

ServerPostAnswer ServerRegister::SendInsert(const ServerChangeOrigin& origin, const ServerRowValues& values) {
  if (values.size() != 3) throw EServerError("A register on a server has three columns");
  const std::optional<std::string> base = BaseParam(origin);
  const std::string sql = std::string(kAnswerColumns) + "cadastro.post_insert($1, $2, $3, $4, $5)";
  return ReadAnswer(connection_.Exec(sql.c_str(), {Param(origin.identity), Param(base), Param(values[0]),
                                                   Param(values[1]), Param(values[2])}),
                    values[0].value_or(""));
}

ServerPostAnswer ServerRegister::SendModify(const ServerChangeOrigin& origin, ds_row row,
                                            const ServerRowValues& values, const std::vector<bool>& changed) {
  if (values.size() != 3 || changed.size() != 3) throw EServerError("A register on a server has three columns");
  const std::optional<std::string> base = BaseParam(origin);
  const std::string edited = std::to_string(row);
  auto flag = [&](size_t i) -> ServerParam { return changed[i] ? "true" : "false"; };
  const std::string sql =
      std::string(kAnswerColumns) + "cadastro.post_modify($1, $2, $3, $4, $5, $6, $7, $8, $9)";
  return ReadAnswer(connection_.Exec(sql.c_str(), {Param(origin.identity), Param(base), edited, flag(0), flag(1),
                                                   flag(2), Param(values[0]), Param(values[1]), Param(values[2])}),
                    values[0].value_or(""));
}

ServerPostAnswer ServerRegister::SendDelete(const ServerChangeOrigin& origin, ds_row row) {
  const std::optional<std::string> base = BaseParam(origin);
  const std::string edited = std::to_string(row);
  const std::string sql = std::string(kAnswerColumns) + "cadastro.post_delete($1, $2, $3)";
  return ReadAnswer(connection_.Exec(sql.c_str(), {Param(origin.identity), Param(base), edited}), "");
}

namespace {

// A post without an origin of a change to an erased client: the transaction
// is rolled back, the desk's values go nowhere.
const ServerPostAnswer& RefuseErased(const ServerPostAnswer& answer) {
  if (answer.outcome == ServerPostAnswer::Outcome::kErased)
    throw EServerError(std::string("Not sent: ") + kClientErasedMessage);
  return answer;
}

}  // namespace

// A desk's live post: the server's answer and, when it wrote the change,
// every entry up to it taken in, in the same transaction's view.
template <class Send>
ServerPostAnswer ServerRegister::Post(EngineTable& table, Send send) {
  ServerConnection::Transaction transaction(connection_);
  ServerPostAnswer answer = send();
  if (answer.outcome == ServerPostAnswer::Outcome::kConflict || answer.outcome == ServerPostAnswer::Outcome::kErased)
    return answer;
  std::vector<Pending> entries = EntriesAfter(table.LogCount());
  transaction.Commit();
  Replay(table, entries);
  return answer;
}

ServerPostAnswer ServerRegister::PostInsert(EngineTable& table, const ServerChangeOrigin& origin,
                                            const ServerRowValues& values) {
  return Post(table, [&] { return SendInsert(origin, values); });
}

ServerPostAnswer ServerRegister::PostModify(EngineTable& table, const ServerChangeOrigin& origin, ds_row row,
                                            const ServerRowValues& values, const std::vector<bool>& changed) {
  return Post(table, [&] { return SendModify(origin, row, values, changed); });
}

ServerPostAnswer ServerRegister::PostDelete(EngineTable& table, const ServerChangeOrigin& origin, ds_row row) {
  return Post(table, [&] { return SendDelete(origin, row); });
}

// Without an origin a post is made deliberately on what the desk shows (no
// base): the row it edits is current as of its last catch-up, and the post
// takes in whatever arrived meanwhile.
ds_row ServerRegister::PostInsert(EngineTable& table, const ServerRowValues& values) {
  return *RefuseErased(PostInsert(table, {}, values)).stored;
}

ds_row ServerRegister::PostModify(EngineTable& table, ds_row row, const ServerRowValues& values,
                                  const std::vector<bool>& changed) {
  return *RefuseErased(PostModify(table, {}, row, values, changed)).stored;
}

std::optional<ds_row> ServerRegister::PostDelete(EngineTable& table, ds_row row) {
  return RefuseErased(PostDelete(table, {}, row)).stored;
}

const std::string& ServerRegister::Identity() {
  if (identity_.empty()) identity_ = connection_.Exec("SELECT id::text FROM cadastro.register").Text(0, 0);
  return identity_;
}

void ServerRegister::Listen() {
  connection_.Exec("LISTEN cadastro_changes");
  listening_ = connection_.Generation();
}

bool ServerRegister::TakeNotifications() {
  // A broken connection is made again in steps that never wait for the
  // server, an attempt every few seconds, so that a desk that only browses
  // hears of changes again once the server is back, and a desk's kept
  // changes are sent within two seconds of its return.
  constexpr std::chrono::seconds kRetryEvery{1};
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
  connection_.Exec("SELECT cadastro.lock_log()");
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

namespace {

size_t CreatedRows(const EngineTable& table, size_t entries) {
  size_t n = 0;
  for (size_t i = 0; i < entries; ++i)
    if (table.LogEntry(i).kind != DS_LOG_DELETE) ++n;
  return n;
}

// A stored row for a message: "Ana | Rua 1 | Rio", each text cut to 40
// characters and its control characters shown as "?", so that no client's
// text can steer the terminal that shows the message.
std::string ShownText(const std::optional<std::string>& text) {
  std::string value = ClipFieldText(text.value_or(""), 40);
  for (char& ch : value)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
  return value;
}

std::string RowText(const EngineTable& table, ds_row row) {
  std::string text;
  for (int c = 0; c < table.ColumnCount(); ++c) {
    if (c) text += " | ";
    text += ShownText(table.Value(row, c));
  }
  return text;
}

// A version erased on the server (hidden, every cell null) stands for
// whatever text the copy still holds.
bool IsErased(const EngineTable& table, ds_row row) {
  if (!(table.RowStatus(row) & (DS_ROW_DELETED | DS_ROW_REPLACED))) return false;
  for (int c = 0; c < table.ColumnCount(); ++c)
    if (table.Value(row, c)) return false;
  return true;
}

// How a copy of the register compares with the server's, entry for entry.
class RegisterComparison {
 public:
  RegisterComparison(const EngineTable& file, const EngineTable& server) : file_(file), server_(server) {}

  // The rows stored before the log began: their count, or a message.
  std::optional<std::string> BaseRowsDiffer(size_t& baseRows) const {
    baseRows = server_.RowCount() - CreatedRows(server_, server_.LogCount());
    const size_t fileBase = file_.RowCount() - CreatedRows(file_, file_.LogCount());
    if (fileBase != baseRows)
      return "it holds " + std::to_string(fileBase) + " rows from before the change log, the server " +
             std::to_string(baseRows);
    for (ds_row row = 0; row < baseRows; ++row)
      if (!SameRow(row)) return "row " + std::to_string(row) + " (" + RowText(file_, row) + ") differs";
    return std::nullopt;
  }

  // Whether log entry `i` is the same in both, with the row it creates.
  bool SameEntry(size_t i) const {
    const ds_log_entry a = file_.LogEntry(i), b = server_.LogEntry(i);
    if (a.kind != b.kind || a.row != b.row || (a.kind == DS_LOG_MODIFY && a.replaced != b.replaced)) return false;
    return a.kind == DS_LOG_DELETE || SameRow(a.row);
  }

  // Log entry `i` of the file, for a message.
  std::string Entry(size_t i) const {
    const ds_log_entry e = file_.LogEntry(i);
    const char* kind = e.kind == DS_LOG_INSERT ? "the addition of" : e.kind == DS_LOG_MODIFY ? "a change to" : "the deletion of";
    return "log entry " + std::to_string(i + 1) + ", " + kind + " \"" + RowText(file_, e.row) + "\"";
  }

 private:
  bool SameRow(ds_row row) const {
    if (row >= file_.RowCount() || row >= server_.RowCount()) return false;
    if (IsErased(server_, row)) return true;
    for (int c = 0; c < server_.ColumnCount(); ++c)
      if (file_.Value(row, c) != server_.Value(row, c)) return false;
    return true;
  }

  const EngineTable& file_;
  const EngineTable& server_;
};

// The clients a copy changes after its first `shared` entries, for a person
// to enter again: one line each, the first twenty, then how many more.
std::string ChangedClients(const EngineTable& file, size_t shared) {
  constexpr size_t kListed = 20;
  std::string lines;
  size_t count = 0;
  for (size_t i = shared; i < file.LogCount(); ++i) {
    const ds_log_entry e = file.LogEntry(i);
    if (++count > kListed) continue;
    const char* kind = e.kind == DS_LOG_INSERT ? "added:   " : e.kind == DS_LOG_MODIFY ? "changed: " : "deleted: ";
    lines += "\n  " + std::string(kind) + RowText(file, e.row);
  }
  if (count > kListed) lines += "\n  and " + std::to_string(count - kListed) + " more";
  return lines;
}

}  // namespace

ServerPushOutcome ServerRegister::PushChanges(const EngineTable& file) {
  EngineTable server(file.Api());
  Load(server);
  if (file.ColumnCount() != server.ColumnCount())
    throw EServerError("The file is not the server's register: it has other columns");
  const RegisterComparison comparison(file, server);
  size_t baseRows = 0;
  if (std::optional<std::string> differs = comparison.BaseRowsDiffer(baseRows))
    throw EServerError("The file is not the server's register: " + *differs + "; nothing is sent");
  const std::optional<std::string> origin = file.Param(kServerRegisterParam);
  const std::optional<std::string> recorded = file.Param(kServerPositionParam);
  if (!origin || !recorded) {
    // A copy that does not say where it left the server: its entries alike
    // with the server's may still be another desk's changes made again, so
    // nothing of it can be sent; unless it holds nothing beyond the server.
    size_t shared = 0;
    while (shared < file.LogCount() && shared < server.LogCount() && comparison.SameEntry(shared)) ++shared;
    if (shared == file.LogCount()) return {};
    throw EServerError("The file records no position in the server's register (a copy written by an older "
                       "release), so which of its changes the server has cannot be told; nothing is sent. "
                       "The clients it changes, to be entered again in a window:" +
                       ChangedClients(file, shared));
  }
  const std::string identity = *server.Param(kServerRegisterParam);
  if (*origin != identity)
    throw EServerError("The file comes from another register (" + *origin + ") than the server's (" + identity +
                       "); nothing is sent");
  if (recorded->empty() || recorded->find_first_not_of("0123456789") != std::string::npos ||
      recorded->size() > 18)
    throw EServerError("The file records a damaged position in the server's register (" + *recorded +
                       "); nothing is sent");
  const auto position = static_cast<size_t>(std::stoull(*recorded));
  if (position > server.LogCount() || position > file.LogCount())
    throw EServerError("The file records log position " + *recorded + ", beyond the server's " +
                       std::to_string(server.LogCount()) + " entries or its own " +
                       std::to_string(file.LogCount()) + "; nothing is sent");
  for (size_t i = 0; i < position; ++i)
    if (!comparison.SameEntry(i))
      throw EServerError("The file's history differs from the server's before the position it records, at " +
                         comparison.Entry(i) + "; nothing is sent");
  ServerConnection::Transaction transaction(connection_);
  ServerPushOutcome outcome =
      SendEntries(file, position, baseRows + CreatedRows(file, position), identity + "/" + *recorded + "/");
  transaction.Commit();
  return outcome;
}

ServerPushOutcome ServerRegister::SendEntries(const EngineTable& table, size_t from, size_t rowsAtFrom,
                                              const std::optional<std::string>& identities) {
  ServerPushOutcome outcome;
  // The table's rows from `from` on get the server's numbers as they are
  // stored; a row whose change was not taken has none, and what builds on
  // it is held back.
  std::vector<std::optional<ds_row>> serverRow(table.RowCount());
  for (size_t r = 0; r < rowsAtFrom && r < serverRow.size(); ++r) serverRow[r] = static_cast<ds_row>(r);
  auto values = [&](ds_row row) {
    ServerRowValues v;
    for (int c = 0; c < 3; ++c) v.push_back(table.Value(row, c));
    return v;
  };
  for (size_t i = from; i < table.LogCount(); ++i) {
    const ds_log_entry entry = table.LogEntry(i);
    ServerChangeOrigin origin;
    if (identities) origin.identity = *identities + std::to_string(i);
    origin.base = from;
    const ds_row target = entry.kind == DS_LOG_MODIFY ? entry.replaced : entry.row;
    if (entry.kind != DS_LOG_INSERT && !serverRow[target]) {
      ++outcome.heldBack;
      continue;
    }
    ServerPostAnswer answer;
    if (entry.kind == DS_LOG_INSERT) {
      answer = SendInsert(origin, values(entry.row));
    } else if (entry.kind == DS_LOG_MODIFY) {
      // Only the cells the change wrote are sent: the others may hold a
      // text that was erased on the server since.
      const ServerRowValues before = values(entry.replaced);
      ServerRowValues now = values(entry.row);
      std::vector<bool> changed(3);
      for (size_t c = 0; c < 3; ++c) {
        changed[c] = now[c] != before[c];
        if (!changed[c]) now[c].reset();
      }
      answer = SendModify(origin, *serverRow[target], now, changed);
      for (ServerConflict& conflict : answer.conflicts) conflict.client = before[0].value_or("");
    } else {
      answer = SendDelete(origin, *serverRow[target]);
      for (ServerConflict& conflict : answer.conflicts) conflict.client = values(entry.row)[0].value_or("");
    }
    switch (answer.outcome) {
      case ServerPostAnswer::Outcome::kDone: ++outcome.sent; break;
      // A deletion of a client deleted already finds the server as it wants it.
      case ServerPostAnswer::Outcome::kTaken:
      case ServerPostAnswer::Outcome::kGone: ++outcome.taken; break;
      case ServerPostAnswer::Outcome::kConflict:
        outcome.conflicts.insert(outcome.conflicts.end(), answer.conflicts.begin(), answer.conflicts.end());
        continue;
      // Nothing of an erased client is sent, nor what builds on it. Its
      // deletion (an erased copy records one) finds the server as it wants it.
      case ServerPostAnswer::Outcome::kErased:
        if (entry.kind == DS_LOG_DELETE) {
          ++outcome.taken;
          break;
        }
        ++outcome.erased;
        continue;
    }
    if (entry.kind != DS_LOG_DELETE) serverRow[entry.row] = answer.stored;
  }
  return outcome;
}

void ServerRegister::SendChanges(const EngineTable& table, RegisterBase base) {
  ServerConnection::Transaction transaction(connection_);
  const ServerPushOutcome outcome = SendEntries(table, base.logEntries, base.rows, std::nullopt);
  if (outcome.erased > 0) throw EServerError(std::string("Nothing was sent: ") + kClientErasedMessage);
  if (!outcome.conflicts.empty()) {
    std::string message = "Nothing was sent: another desk changed these clients since they were read";
    for (const ServerConflict& c : outcome.conflicts)
      message += c.column.empty() ? "\n  " + ShownText(c.client) + ": deleted on the server"
                                  : "\n  " + ShownText(c.client) + ", " + c.column + ": the server holds \"" +
                                        ShownText(c.serverValue) + "\", this run \"" + ShownText(c.deskValue) + "\"";
    throw EServerError(message);
  }
  transaction.Commit();
}

}  // namespace cadastro
