// ServerErasure: a client erased on request on the server (schema version
// 3, see ServerSchema.h), and the bytes of its texts vacuumed out of the
// table files afterwards.
//
// The erasure is one transaction of cadastro.erase_client, which only the
// register's owner may run. A blanked version's old bytes stay in the table
// files (and their TOAST table and indexes) until VACUUM FULL rewrites them,
// which cannot run inside a transaction, so it follows the commit, and an
// erasure stays marked unvacuumed until it has run without an older
// snapshot still seeing the old versions. ANALYZE refreshes the statistics,
// which may hold a name; the statistics catalog's own old rows and the
// buffers still to be written go only with a superuser's VACUUM FULL of
// pg_statistic and a CHECKPOINT.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "EngineLibrary.h"

namespace cadastro {

class ServerConnection;

// The register's owner (the role that owns its schema), and whether the
// connected role is it. THROWS EServerError / EServerUnreachable.
std::string ServerRegisterOwner(ServerConnection& connection);
bool ConnectedAsRegisterOwner(ServerConnection& connection);

// "database cadastro on server 10.0.0.5 port 5432": where the register is,
// for the record line of an erasure.
std::string ServerRegisterPlace(ServerConnection& connection);

// Erases the client whose stored version `row` is; returns how many stored
// versions were blanked. THROWS EServerError when the connected role is not
// the register's owner (saying who may erase) or the server refuses.
int64_t EraseServerClient(ServerConnection& connection, ds_row row);

// How many erasures have not had their vacuum finished.
int64_t UnvacuumedErasures(ServerConnection& connection);

// What the vacuum after an erasure did.
struct ServerVacuumReport {
  bool vacuumed = false;                      // the rows and the log were rewritten with no old version kept
  std::string refused;                        // why not: the lock not granted, the server's message
  std::vector<std::string> holders;           // sessions and replication slots that still see old versions
  bool checkpointed = false;                  // the statistics catalog was rewritten and a CHECKPOINT made
  std::vector<std::string> forAdministrator;  // otherwise: the SQL a superuser must run, in order
};

// Waits `lockWaitSeconds` at most for the transactions of the database
// open now to end (a snapshot that still sees the old versions is one of
// them), rewrites the rows and the log (VACUUM FULL, waiting as long at
// most for the tables' lock), analyses the rows again, and where the
// connected role may, rewrites the statistics catalog and makes a
// CHECKPOINT. Marks the erasures vacuumed when no such transaction nor a
// replication slot was left. REQUIRES the connected role to own the register, no
// transaction open. THROWS EServerUnreachable.
ServerVacuumReport VacuumErasures(ServerConnection& connection, int lockWaitSeconds = 10);

}  // namespace cadastro
