#include "StateFolderErasure.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <set>

#include "ClientErasure.h"
#include "DataFile.h"
#include "EngineTable.h"
#include "ErasedRow.h"
#include "Exceptions.h"
#include "ServerPacket.h"
#include "ServerRegister.h"
#include "StateFolder.h"
#include "Translate.h"

namespace cadastro {
namespace {

// The log position a copy records, when it is a sound one within its log.
std::optional<size_t> RecordedPosition(const EngineTable& copy) {
  const std::optional<std::string> recorded = copy.Param(kServerPositionParam);
  if (!recorded || recorded->empty() || recorded->size() > 18 ||
      recorded->find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const auto position = static_cast<size_t>(std::stoull(*recorded));
  if (position > copy.LogCount()) return std::nullopt;
  return position;
}

size_t RowsCreated(const EngineTable& table, size_t from, size_t to) {
  size_t n = 0;
  for (size_t i = from; i < to; ++i)
    if (table.LogEntry(i).kind != DS_LOG_DELETE) ++n;
  return n;
}

// Each stored row's client, named by its first version, and each client's
// newest version, as the log leaves them.
struct Clients {
  std::vector<ds_row> of;      // of[row]: the client's first version
  std::vector<ds_row> newest;  // newest[first version]
};

Clients ClientsOf(const EngineTable& table) {
  Clients clients;
  clients.of.resize(table.RowCount());
  std::iota(clients.of.begin(), clients.of.end(), ds_row{0});
  clients.newest = clients.of;
  for (size_t i = 0; i < table.LogCount(); ++i) {
    const ds_log_entry entry = table.LogEntry(i);
    if (entry.kind != DS_LOG_MODIFY) continue;
    clients.of[entry.row] = clients.of[entry.replaced];
    clients.newest[clients.of[entry.row]] = entry.row;
  }
  return clients;
}

// The client a log entry changes.
ds_row ClientOfEntry(const Clients& clients, const ds_log_entry& entry) {
  return clients.of[entry.kind == DS_LOG_MODIFY ? entry.replaced : entry.row];
}

// `copy` made again without the log entries `dropped` and the versions they
// made: the rows keep their order (later ones move down into the gaps), the
// log the order of the entries kept.
void DropEntries(EngineTable& copy, const std::set<size_t>& dropped) {
  std::vector<bool> rowDropped(copy.RowCount(), false);
  for (size_t i : dropped)
    if (const ds_log_entry entry = copy.LogEntry(i); entry.kind == DS_LOG_MODIFY) rowDropped[entry.row] = true;
  std::vector<int64_t> renumbered(copy.RowCount(), -1);
  std::vector<ServerColumn> columns;
  for (int c = 0; c < copy.ColumnCount(); ++c) {
    const ds_column column = copy.Column(c);
    columns.push_back({column.name, column.width, column.attributes});
  }
  ServerPacketBuilder builder(columns);
  std::vector<std::optional<std::string>> texts(columns.size());
  std::vector<CopyTupleReader::Field> cells(columns.size());
  for (ds_row row = 0; row < copy.RowCount(); ++row) {
    if (rowDropped[row]) continue;
    for (size_t c = 0; c < columns.size(); ++c) {
      texts[c] = copy.Value(row, static_cast<int>(c));
      cells[c] =
          texts[c] ? CopyTupleReader::Field{texts[c]->data(), texts[c]->size()} : CopyTupleReader::Field{nullptr, 0};
    }
    renumbered[row] = static_cast<int64_t>(builder.Rows());
    builder.AddRow(renumbered[row], cells.data(), cells.size());
  }
  std::vector<ServerLogEntry> log;
  for (size_t i = 0; i < copy.LogCount(); ++i) {
    if (dropped.count(i)) continue;
    const ds_log_entry entry = copy.LogEntry(i);
    log.push_back({entry.kind, renumbered[entry.row], entry.kind == DS_LOG_MODIFY ? renumbered[entry.replaced] : -1});
  }
  const std::optional<std::string> identity = copy.Param(kServerRegisterParam);
  const std::optional<std::string> position = copy.Param(kServerPositionParam);
  copy.Load(builder.Finish(log));
  copy.SetParam(kServerRegisterParam, identity.value_or(""));
  copy.SetParam(kServerPositionParam, position.value_or(""));
}

// Erases in `copy` the clients of `erased` (the server's numbers of erased
// versions); returns whether the copy changed, and adds the clients whose
// changes it dropped to `droppedFor`.
bool EraseInCopy(EngineTable& copy, const std::vector<ds_row>& erased, std::vector<std::string>& droppedFor) {
  const std::optional<size_t> position = RecordedPosition(copy);
  if (!position) return false;
  // The rows up to the recorded position are numbered as the server numbers
  // them; the copy's own rows follow.
  const size_t serverRows = copy.RowCount() - RowsCreated(copy, 0, copy.LogCount()) + RowsCreated(copy, 0, *position);
  Clients clients = ClientsOf(copy);
  std::set<ds_row> erasedClients;
  for (const ds_row row : erased)
    if (row < serverRows && row < copy.RowCount()) erasedClients.insert(clients.of[row]);
  if (erasedClients.empty()) return false;

  std::set<size_t> dropped;
  for (size_t i = *position; i < copy.LogCount(); ++i) {
    const ds_log_entry entry = copy.LogEntry(i);
    if (entry.kind == DS_LOG_INSERT || !erasedClients.count(ClientOfEntry(clients, entry))) continue;
    dropped.insert(i);
    const ds_row named = entry.kind == DS_LOG_MODIFY ? entry.replaced : entry.row;
    droppedFor.push_back(copy.Value(named, 0).value_or(copy.Value(entry.row, 0).value_or("")));
  }
  if (!dropped.empty()) {
    DropEntries(copy, dropped);
    clients = ClientsOf(copy);
  }

  std::vector<std::vector<ds_row>> versions(copy.RowCount());
  for (ds_row row = 0; row < copy.RowCount(); ++row)
    if (erasedClients.count(clients.of[row])) versions[clients.of[row]].push_back(row);
  bool changed = !dropped.empty();
  for (const ds_row client : erasedClients) {
    const ds_row newest = clients.newest[client];
    bool holdsText = IsCurrentVersion(copy, newest);
    for (const ds_row row : versions[client])
      for (int c = 0; c < copy.ColumnCount() && !holdsText; ++c) holdsText = copy.Value(row, c).has_value();
    if (!holdsText) continue;
    EraseClientVersions(copy, newest, versions[client]);
    changed = true;
  }
  return changed;
}

// Whether `path` is a regular file of this user's.
bool OwnRegularFile(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace

std::vector<std::string> EraseInStateFolderCopies(FileSystem& fs, ServerRegister& server) {
  std::vector<std::string> told;
  const std::vector<ds_row> erased = server.ErasedRows();
  if (erased.empty()) return told;
  for (const std::string& path : FilesInUserStateFolder()) {
    if (!OwnRegularFile(path)) continue;
    EngineTable copy(EngineLibrary::Load());
    try {
      std::optional<std::vector<uint8_t>> bytes = ReadDataFile(fs, path);
      if (!bytes) continue;
      copy.Load(*bytes);
    } catch (const Exception&) {
      continue;  // not a register: the outbox, its lock, a file of the user's own
    }
    if (copy.Param(kServerRegisterParam) != server.Identity()) continue;
    std::vector<std::string> droppedFor;
    try {
      if (!EraseInCopy(copy, erased, droppedFor)) continue;
      const EngineTable::Rendering rendering = copy.RenderBuffer(StreamFormForFileName(path));
      WriteDataFile(fs, path, rendering.Data(), rendering.Size());
    } catch (const Exception& error) {
      told.push_back(Format(Tr("%1 holds texts of a client erased on request, and could not be written without "
                               "them: %2. Send what it holds, then remove it."),
                            path, error.what()));
      continue;
    }
    for (const std::string& client : droppedFor)
      told.push_back(Format(Tr("%1: the client was erased on request; its kept change is removed."), client));
  }
  return told;
}

}  // namespace cadastro
