// ServerRegister: the register kept on a PostgreSQL server (see ServerSchema
// for its tables), as the client table and cadastro-tool use it.
//
// The server is the source of truth; an engine table is a desk's copy of it:
// loaded whole at opening (one packet, so search, order and the grid work as
// on a data file), then kept current by replaying the log entries it lacks,
// in order. Rows and entries are numbered on the server as the engine
// numbers them, so a replayed change lands on the same row number.
//
// A desk's change is sent at once, in one transaction, before the table
// takes it: a failure leaves the table (and the desk's row) as it was.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "EngineTable.h"
#include "RegisterMerge.h"
#include "ServerConnection.h"

namespace cadastro {

// When and by whom a log entry was made, in the server's words.
struct ServerLogStamp {
  std::string when;  // "2026-12-19 01:02:03", the session's time zone; empty for
                     // an entry brought from a data file, which has no time
  std::string who;   // the database user
};

using ServerRowValues = std::vector<std::optional<std::string>>;

class ServerRegister {
 public:
  // Connects and checks that the database holds a register of this version.
  // THROWS EServerUnreachable, EServerError.
  explicit ServerRegister(const std::string& conninfo);

  ServerConnection& Connection() { return connection_; }
  const std::string& ConnInfo() const { return conninfo_; }

  // Replaces `table`'s content with the whole register; `stamps`, when
  // given, receives one stamp per log entry. The log is read on a second
  // connection of its own, in the same snapshot, while the rows arrive.
  // THROWS as the connection does, EServerError for a register the engine
  // would not accept.
  void Load(EngineTable& table, std::vector<ServerLogStamp>* stamps = nullptr);

  // A desk's new client, change (only the cells marked in `changed` are
  // written, onto the client's newest version) and deletion. Each is one
  // transaction; afterwards `table` holds every entry the server has, this
  // change included. The returned row is the change's row in `table`: the
  // new client or version, or for a deletion the version deleted (nothing
  // when another desk deleted the client first).
  // REQUIRES: `table` is current as of its last Load or CatchUp.
  // THROWS as the connection does; `table` is then unchanged.
  ds_row PostInsert(EngineTable& table, const ServerRowValues& values);
  ds_row PostModify(EngineTable& table, ds_row row, const ServerRowValues& values,
                    const std::vector<bool>& changed);
  std::optional<ds_row> PostDelete(EngineTable& table, ds_row row);

  // Replays onto `table` the entries other desks made since. Returns
  // whether there were any. THROWS as the connection does.
  bool CatchUp(EngineTable& table);

  // Asks the server to tell of new entries; Socket() becomes readable then.
  void Listen();
  int Socket() const { return connection_.Socket(); }
  // True when the server told of new entries since the last call, or the
  // connection was made again (the LISTEN is then repeated, and what was
  // told meanwhile is lost). A broken connection is made again here without
  // waiting for the server, an attempt every few seconds.
  // THROWS EServerUnreachable when the connection breaks.
  bool TakeNotifications();

  // True when the register holds no row.
  bool IsEmpty();
  // Puts a whole register (rows with their statuses, change log) into this
  // empty one, in one transaction. REQUIRES the connected role to own the
  // schema. THROWS EServerError when the register is not empty or `file`
  // has other columns than three.
  void PushWhole(const EngineTable& file);
  // Sends the changes a data file holds beyond the server's register: the
  // file must be this register as some desk had it (its first rows and log
  // entries the server's, such as the file a window writes beside when the
  // server could not be reached at its close). Its own changes after that
  // point are sent as that desk's, in one transaction; returns how many.
  // THROWS EServerError when the file is not this register carried further.
  size_t PushChanges(const EngineTable& file);
  // Sends `table`'s log entries from base.logEntries on as desk changes,
  // in one transaction (a modification writes the cells that differ from
  // the version it replaced). REQUIRES: the table's first base.rows rows and
  // base.logEntries entries are the server's.
  void SendChanges(const EngineTable& table, RegisterBase base);

 private:
  struct Pending;
  // Reads the entries after `known` (inside the caller's transaction).
  std::vector<Pending> EntriesAfter(size_t known);
  void Replay(EngineTable& table, const std::vector<Pending>& entries);

  std::string conninfo_;
  ServerConnection connection_;
  int listening_ = 0;  // the connection generation the LISTEN was made on
  std::chrono::steady_clock::time_point lastAttempt_{};  // of making the connection again
};

}  // namespace cadastro
