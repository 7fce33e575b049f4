// ServerSchema: the register's schema on the server, versioned.
//
// Schema "cadastro" holds:
//  - schema_version: the version the schema is at (one row);
//  - columns: the register's three columns (name, width, attributes);
//  - rows: every stored version of a client, never changed once written:
//    its number (0, 1, ... in the order stored, as in the data file), whether
//    it was stored before the change log began, and its three texts;
//  - change_log: every insert, modification and deletion in the order made,
//    with when and by which database user; a row's status (inserted,
//    modified, replaced, deleted) follows from the log, as in the file.
// Triggers number rows and entries under one lock (so the numbers follow the
// order of commits), stamp each entry with the session's user and time,
// check that each entry fits the register (a modification or deletion only
// of a current version), notify listening desks, and refuse every UPDATE,
// DELETE and TRUNCATE of the history, the owner's included.
//
// Version 2 adds the register's identity, each change's identity and base
// (a change is taken once, and never over a newer change of the same cell),
// the check of every stored value against its column, and post functions
// that run as the schema's owner and serialise on the change log's lock.
// Version 3 adds a client's erasure on request (its versions blanked by the
// owner, in one function, and refused to every later change) and the views
// cadastro.clients and cadastro.history for other tools.
//
// Rights: the schema belongs to the role that runs the initialisation (the
// office's administrator role), and only that role may run it again; the
// desks' role may read everything and add changes through the post
// functions (granted by name), and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cadastro {

class ServerConnection;

// The newest schema version this program writes and reads.
constexpr int kServerSchemaVersion = 3;

// The schema's version, or 0 when the database holds no register schema.
// THROWS EServerError / EServerUnreachable.
int ServerSchemaVersion(ServerConnection& connection);

enum class SchemaInit { kCreated, kMigrated, kCurrent };

// Creates the schema, or migrates an older one to kServerSchemaVersion
// (keeping its rows and log), and grants the desks' role its rights. Runs in
// one transaction. `toVersion` stops at an older version: for the tests of
// the migrations, which start from a register of that version.
// THROWS EServerError when the database is not UTF-8, `deskRole` is no role
// of the server, the schema belongs to another role than the connected one,
// the schema is newer than this program, or the server refuses (the
// connected role may not create a schema in the database).
SchemaInit InitServerSchema(ServerConnection& connection, const std::string& deskRole,
                            int toVersion = kServerSchemaVersion);

// A stored value that breaks its column's rules (written before the server
// checked them): longer than the column's width.
struct ServerValueBreach {
  int64_t row;
  std::string column;
  int64_t characters;
  int width;
};

// Every such value, in row order. REQUIRES the schema at kServerSchemaVersion.
// THROWS EServerError / EServerUnreachable.
std::vector<ServerValueBreach> ServerValueBreaches(ServerConnection& connection);

// THROWS EServerError unless the schema is at kServerSchemaVersion, with a
// message that says what to run.
void RequireServerSchema(ServerConnection& connection);

}  // namespace cadastro
