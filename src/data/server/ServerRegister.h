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
#include "RegisterStore.h"
#include "ServerConnection.h"

namespace cadastro {

using ServerRowValues = std::vector<std::optional<std::string>>;

// The packet parameters with which a desk's copy of the server's register
// (a pulled file, the file a window writes beside) records where it left
// the server: the register's identity and the number of log entries the
// copy had taken in from it. What the copy holds beyond that position is
// its own.
constexpr const char kServerRegisterParam[] = "CADASTRO_SERVER_REGISTER";
constexpr const char kServerPositionParam[] = "CADASTRO_SERVER_POSITION";

// Where a change comes from: its identity, made on the desk (the server
// takes a change of one identity once), and the log position the desk had
// taken in when it made it (a cell the server changed after it is not
// written over). Without a base the change is made deliberately over
// whatever the server holds.
struct ServerChangeOrigin {
  std::optional<std::string> identity;
  std::optional<size_t> base;
};

// A change the server did not write because a newer one stands: the cell
// `column` of `client` (the desk's name for it: its first column) holds
// `serverValue` on the server, the desk wanted `deskValue`. An empty column:
// the client was deleted on the server.
struct ServerConflict {
  std::string client;
  std::string column;
  std::optional<std::string> serverValue;
  std::optional<std::string> deskValue;
};

// What a change to a client erased on request is answered with: nothing of
// it is written.
constexpr const char kClientErasedMessage[] = "the client was erased on request";

// What the server did with one change.
struct ServerPostAnswer {
  // kErased: the client was erased on request; nothing is written to it.
  enum class Outcome { kDone, kTaken, kGone, kConflict, kErased };
  Outcome outcome = Outcome::kDone;
  // kDone, kTaken: the change's row (the new client or version, or the
  // version deleted); kConflict, kErased: the client's newest version.
  std::optional<ds_row> stored;
  std::vector<ServerConflict> conflicts;  // kConflict
};

// What a push of a desk's copy did.
struct ServerPushOutcome {
  size_t sent = 0;   // applied now
  size_t taken = 0;  // applied by an earlier push of the same changes, or deletions found done
  std::vector<ServerConflict> conflicts;
  size_t heldBack = 0;  // not sent: they build on a change in conflict or to an erased client
  size_t erased = 0;    // not sent: changes to a client erased on request
};

class ServerRegister {
 public:
  // Connects and checks that the database holds a register of this version.
  // THROWS EServerUnreachable, EServerError.
  explicit ServerRegister(const std::string& conninfo);

  ServerConnection& Connection() { return connection_; }
  // The register's own identity (cadastro.register), read once.
  const std::string& Identity();
  // False once a call found the connection gone, until it is made again.
  bool Reachable() const { return connection_.Healthy(); }
  const std::string& ConnInfo() const { return conninfo_; }

  // Replaces `table`'s content with the whole register; `stamps`, when
  // given, receives one stamp per log entry. The log is read on a second
  // connection of its own, in the same snapshot, while the rows arrive.
  // THROWS as the connection does, EServerError for a register the engine
  // would not accept.
  void Load(EngineTable& table, std::vector<LogStamp>* stamps = nullptr);

  // A desk's new client, change (only the cells marked in `changed` are
  // written, onto the client's newest version) and deletion. Each is one
  // transaction; afterwards `table` holds every entry the server has, this
  // change included. The returned row is the change's row in `table`: the
  // new client or version, or for a deletion the version deleted (nothing
  // when another desk deleted the client first).
  // REQUIRES: `table` is current as of its last Load or CatchUp.
  // THROWS as the connection does, EServerError (kClientErasedMessage) for
  // a change or deletion of a client erased on request; `table` is then
  // unchanged.
  ds_row PostInsert(EngineTable& table, const ServerRowValues& values);
  ds_row PostModify(EngineTable& table, ds_row row, const ServerRowValues& values,
                    const std::vector<bool>& changed);
  std::optional<ds_row> PostDelete(EngineTable& table, ds_row row);
  // The same with the change's origin, as for SendInsert; a post whose answer is a conflict or an
  // erased client changes nothing, the table included, and is returned as
  // it is (the row is then the client's newest version, if any).
  ServerPostAnswer PostInsert(EngineTable& table, const ServerChangeOrigin& origin, const ServerRowValues& values);
  ServerPostAnswer PostModify(EngineTable& table, const ServerChangeOrigin& origin, ds_row row,
                              const ServerRowValues& values, const std::vector<bool>& changed);
  ServerPostAnswer PostDelete(EngineTable& table, const ServerChangeOrigin& origin, ds_row row);

  // Replays onto `table` the entries other desks made since, and blanks the
  // versions erased on the server that `table` still holds texts of.
  // Returns whether there was any of either. THROWS as the connection does.
  bool CatchUp(EngineTable& table);
  // The stored versions erased on the server, in order, and how many there
  // were at the last reading (by this call or a CatchUp).
  // THROWS as the connection does.
  std::vector<ds_row> ErasedRows();
  size_t ErasedRowCount() const { return erasedRows_; }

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
  // Sends the changes a desk's copy of this register holds beyond the log
  // position it records (kServerPositionParam): its entries up to there
  // must be the server's, entry for entry (a version erased on the server
  // matches any text, and that text is never sent); each later one is sent
  // with an identity made of the register's identity, that position and the
  // entry's index, so that pushing the same file again takes nothing twice.
  // A change over a newer one is not sent (`conflicts`), nor what builds on
  // it. One transaction.
  // THROWS EServerError, nothing sent, when the file is another register,
  // records no position (listing the clients it changes, unless it holds
  // nothing beyond the server's register), or its history differs before
  // its position (naming the first entry that differs).
  ServerPushOutcome PushChanges(const EngineTable& file);
  // Sends `table`'s log entries from base.logEntries on as desk changes,
  // in one transaction (a modification writes the cells that differ from
  // the version it replaced), each made on the server's log position
  // base.logEntries. REQUIRES: the table's first base.rows rows and
  // base.logEntries entries are the server's.
  // THROWS EServerError, nothing sent, when a change would go over a newer
  // one; the message names each.
  void SendChanges(const EngineTable& table, RegisterBase base);

  // One change, sent as it is (in the caller's transaction, when one is
  // open): a new client, a change of the cells marked in `changed` of the
  // client the desk saw as `row` (the others may be null), a deletion.
  // THROWS as the connection does.
  ServerPostAnswer SendInsert(const ServerChangeOrigin& origin, const ServerRowValues& values);
  ServerPostAnswer SendModify(const ServerChangeOrigin& origin, ds_row row, const ServerRowValues& values,
                              const std::vector<bool>& changed);
  ServerPostAnswer SendDelete(const ServerChangeOrigin& origin, ds_row row);

 private:
  struct Pending;
  template <class Send>
  ServerPostAnswer Post(EngineTable& table, Send send);
  // Reads the entries after `known` (inside the caller's transaction).
  std::vector<Pending> EntriesAfter(size_t known);
  void Replay(EngineTable& table, const std::vector<Pending>& entries);
  // Blanks in `table` the versions erased on the server; whether any was
  // not blank yet.
  bool BlankErased(EngineTable& table);
  // Sends `table`'s entries from `from` on; rows before `rowsAtFrom` are the
  // server's own numbers. `identities`, when given, prefixes each entry's
  // identity (its index follows).
  ServerPushOutcome SendEntries(const EngineTable& table, size_t from, size_t rowsAtFrom,
                                const std::optional<std::string>& identities);

  std::string conninfo_;
  ServerConnection connection_;
  std::string identity_;
  size_t erasedRows_ = 0;
  int listening_ = 0;  // the connection generation the LISTEN was made on
  std::chrono::steady_clock::time_point lastAttempt_{};  // of making the connection again
};

}  // namespace cadastro
