/*
 * Creates, upgrades and checks the tables, triggers and functions that a register needs in a
 * PostgreSQL database. The rules of numbering and history live in the SQL text, so the database
 * itself applies them to every ordinary insert, and the C++ only decides which scripts to run.
 * Initialising takes one transaction through a fixed order: lock, role check, version read,
 * missing scripts, desk rights, commit. The check made when a register is opened changes nothing
 * and accepts one exact version. Both paths read the version through the same function, where 0
 * stands for no schema.
 */
#include "ServerSchema.h"

#include "ServerConnection.h"
#include "ServerErrors.h"
#include "ServerFailure.h"

namespace cadastro {
namespace {

// Version 1. Every number a trigger assigns is taken under the register's
// one transaction lock (advisory lock 4242001), so rows and log entries are
// numbered without gaps in the order their transactions commit, and a desk
// that has read entry N has read every entry before it.
constexpr const char kVersion1[] = R"SQL(
CREATE SCHEMA cadastro;

CREATE TABLE cadastro.schema_version (version integer PRIMARY KEY);

CREATE TABLE cadastro.columns (
  position integer PRIMARY KEY CHECK (position BETWEEN 0 AND 2),
  name text NOT NULL,
  width integer NOT NULL CHECK (width BETWEEN 1 AND 8192),
  attributes integer NOT NULL DEFAULT 16
);
INSERT INTO cadastro.columns VALUES (0, 'Nome', 20, 16), (1, 'Emdereco', 20, 16), (2, 'Cidade', 20, 16);

CREATE TABLE cadastro.rows (
  id bigint PRIMARY KEY,
  base boolean NOT NULL DEFAULT false,
  nome text,
  emdereco text,
  cidade text
);

CREATE TABLE cadastro.change_log (
  seq bigint PRIMARY KEY,
  kind smallint NOT NULL CHECK (kind IN (1, 2, 3)),
  row_id bigint NOT NULL REFERENCES cadastro.rows (id),
  replaced bigint REFERENCES cadastro.rows (id),
  made_at timestamptz DEFAULT now(),  -- NULL: an entry pushed from a data file, which keeps no time
  made_by text NOT NULL DEFAULT session_user,
  CHECK ((kind = 2) = (replaced IS NOT NULL))
);
-- A row is created by one entry, replaced at most once, deleted at most once.
CREATE UNIQUE INDEX change_log_created ON cadastro.change_log (row_id) WHERE kind IN (1, 2);
CREATE UNIQUE INDEX change_log_deleted ON cadastro.change_log (row_id) WHERE kind = 3;
CREATE UNIQUE INDEX change_log_replaced ON cadastro.change_log (replaced) WHERE replaced IS NOT NULL;

CREATE FUNCTION cadastro.rows_number() RETURNS trigger LANGUAGE plpgsql
SET search_path = pg_catalog AS $$
BEGIN
  PERFORM pg_advisory_xact_lock(4242001);
  NEW.id := COALESCE((SELECT max(id) FROM cadastro.rows), -1) + 1;
  IF NEW.base AND (EXISTS (SELECT 1 FROM cadastro.change_log)
                   OR EXISTS (SELECT 1 FROM cadastro.rows WHERE NOT base)) THEN
    RAISE EXCEPTION 'rows stored before the change log can only be added to an empty register';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER rows_number BEFORE INSERT ON cadastro.rows
  FOR EACH ROW EXECUTE FUNCTION cadastro.rows_number();

CREATE FUNCTION cadastro.rows_logged() RETURNS trigger LANGUAGE plpgsql
SET search_path = pg_catalog AS $$
BEGIN
  IF NOT NEW.base AND NOT EXISTS (SELECT 1 FROM cadastro.change_log
                                  WHERE row_id = NEW.id AND kind IN (1, 2)) THEN
    RAISE EXCEPTION 'row % was stored without a change-log entry', NEW.id;
  END IF;
  RETURN NULL;
END $$;
CREATE CONSTRAINT TRIGGER rows_logged AFTER INSERT ON cadastro.rows
  DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION cadastro.rows_logged();

CREATE FUNCTION cadastro.is_current(p_row bigint) RETURNS boolean LANGUAGE sql STABLE
SET search_path = pg_catalog AS $$
  SELECT NOT EXISTS (SELECT 1 FROM cadastro.change_log WHERE replaced = p_row)
     AND NOT EXISTS (SELECT 1 FROM cadastro.change_log WHERE kind = 3 AND row_id = p_row)
$$;

CREATE FUNCTION cadastro.log_number() RETURNS trigger LANGUAGE plpgsql
SET search_path = pg_catalog AS $$
BEGIN
  PERFORM pg_advisory_xact_lock(4242001);
  NEW.seq := COALESCE((SELECT max(seq) FROM cadastro.change_log), 0) + 1;
  NEW.made_at := clock_timestamp();
  NEW.made_by := session_user;
  IF NEW.kind IN (1, 2) THEN
    IF (SELECT base FROM cadastro.rows WHERE id = NEW.row_id) THEN
      RAISE EXCEPTION 'row % was stored before the change log began', NEW.row_id;
    END IF;
    IF NEW.row_id <= COALESCE((SELECT max(row_id) FROM cadastro.change_log WHERE kind IN (1, 2)), -1) THEN
      RAISE EXCEPTION 'row % is older than a row the change log created already', NEW.row_id;
    END IF;
  END IF;
  IF NOT cadastro.is_current(CASE WHEN NEW.kind = 2 THEN NEW.replaced ELSE NEW.row_id END)
     AND NEW.kind IN (2, 3) THEN
    RAISE EXCEPTION 'row % is no longer a current version',
      CASE WHEN NEW.kind = 2 THEN NEW.replaced ELSE NEW.row_id END;
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER log_number BEFORE INSERT ON cadastro.change_log
  FOR EACH ROW EXECUTE FUNCTION cadastro.log_number();

CREATE FUNCTION cadastro.log_notify() RETURNS trigger LANGUAGE plpgsql
SET search_path = pg_catalog AS $$
BEGIN
  PERFORM pg_notify('cadastro_changes', '');
  RETURN NULL;
END $$;
CREATE TRIGGER log_notify AFTER INSERT ON cadastro.change_log
  FOR EACH STATEMENT EXECUTE FUNCTION cadastro.log_notify();

CREATE FUNCTION cadastro.refuse_rewrite() RETURNS trigger LANGUAGE plpgsql
SET search_path = pg_catalog AS $$
BEGIN
  RAISE EXCEPTION 'the register''s history is kept whole: % on % is refused', TG_OP, TG_TABLE_NAME;
END $$;
CREATE TRIGGER rows_kept BEFORE UPDATE OR DELETE OR TRUNCATE ON cadastro.rows
  FOR EACH STATEMENT EXECUTE FUNCTION cadastro.refuse_rewrite();
CREATE TRIGGER change_log_kept BEFORE UPDATE OR DELETE OR TRUNCATE ON cadastro.change_log
  FOR EACH STATEMENT EXECUTE FUNCTION cadastro.refuse_rewrite();

-- The newest version of the client whose version p_row is.
CREATE FUNCTION cadastro.newest_version(p_row bigint) RETURNS bigint LANGUAGE plpgsql STABLE
SET search_path = pg_catalog AS $$
DECLARE
  v bigint := p_row;
  n bigint;
BEGIN
  LOOP
    SELECT row_id INTO n FROM cadastro.change_log WHERE replaced = v;
    EXIT WHEN NOT FOUND;
    v := n;
  END LOOP;
  RETURN v;
END $$;

-- A new client. Returns its row.
CREATE FUNCTION cadastro.post_insert(v0 text, v1 text, v2 text) RETURNS bigint LANGUAGE plpgsql
SET search_path = pg_catalog AS $$
DECLARE
  r bigint;
BEGIN
  INSERT INTO cadastro.rows (nome, emdereco, cidade) VALUES (v0, v1, v2) RETURNING id INTO r;
  INSERT INTO cadastro.change_log (kind, row_id) VALUES (1, r);
  RETURN r;
END $$;

-- A desk's change of the client it saw as p_row: the cells it changed (c0 to
-- c2) are written onto the client's newest version, the others keep what
-- that version holds. A client deleted meanwhile comes back as a new client
-- with the desk's values. Returns the new row.
CREATE FUNCTION cadastro.post_modify(p_row bigint, c0 boolean, c1 boolean, c2 boolean,
                                     v0 text, v1 text, v2 text) RETURNS bigint LANGUAGE plpgsql
SET search_path = pg_catalog AS $$
DECLARE
  newest bigint;
  old record;
  r bigint;
BEGIN
  PERFORM pg_advisory_xact_lock(4242001);
  newest := cadastro.newest_version(p_row);
  IF EXISTS (SELECT 1 FROM cadastro.change_log WHERE kind = 3 AND row_id = newest) THEN
    RETURN cadastro.post_insert(v0, v1, v2);
  END IF;
  SELECT nome, emdereco, cidade INTO old FROM cadastro.rows WHERE id = newest;
  INSERT INTO cadastro.rows (nome, emdereco, cidade)
    VALUES (CASE WHEN c0 THEN v0 ELSE old.nome END, CASE WHEN c1 THEN v1 ELSE old.emdereco END,
            CASE WHEN c2 THEN v2 ELSE old.cidade END)
    RETURNING id INTO r;
  INSERT INTO cadastro.change_log (kind, row_id, replaced) VALUES (2, r, newest);
  RETURN r;
END $$;

-- A desk's deletion of the client it saw as p_row: its newest version is
-- deleted. Returns that row, or NULL when the client was deleted already.
CREATE FUNCTION cadastro.post_delete(p_row bigint) RETURNS bigint LANGUAGE plpgsql
SET search_path = pg_catalog AS $$
DECLARE
  newest bigint;
BEGIN
  PERFORM pg_advisory_xact_lock(4242001);
  newest := cadastro.newest_version(p_row);
  IF EXISTS (SELECT 1 FROM cadastro.change_log WHERE kind = 3 AND row_id = newest) THEN
    RETURN NULL;
  END IF;
  INSERT INTO cadastro.change_log (kind, row_id) VALUES (3, newest);
  RETURN newest;
END $$;

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA cadastro FROM PUBLIC;
INSERT INTO cadastro.schema_version VALUES (1);
)SQL";

// The scripts that bring a schema from version i to i + 1, kMigrations[i].
const char* const kMigrations[] = {kVersion1};
// The loop in InitServerSchema indexes kMigrations up to kServerSchemaVersion - 1, so raising the
// version without appending a script stops the build instead of reading past the array. A script
// must also insert its own number into cadastro.schema_version, as version 1 does at its end;
// otherwise the next initialisation would find the old number and run the script again.
static_assert(sizeof(kMigrations) / sizeof(kMigrations[0]) == kServerSchemaVersion,
              "one script per schema version");

// The desks' rights, for the role named in the setting cadastro.desks (a
// parameter of the session, quoted as an identifier by the server itself).
constexpr const char kDeskRights[] = R"SQL(
DO $$
DECLARE
  desks text := current_setting('cadastro.desks');
BEGIN
  EXECUTE format('GRANT USAGE ON SCHEMA cadastro TO %I', desks);
  EXECUTE format('GRANT SELECT ON ALL TABLES IN SCHEMA cadastro TO %I', desks);
  EXECUTE format('GRANT INSERT ON cadastro.rows, cadastro.change_log TO %I', desks);
  EXECUTE format('GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA cadastro TO %I', desks);
END $$;
)SQL";

}  // namespace

// Returns 0 both when the version table is missing and when it holds no row. It opens no
// transaction and takes no lock, so a caller that acts on the answer has to hold the lock already,
// as InitServerSchema does.
int ServerSchemaVersion(ServerConnection& connection) {
  // to_regclass gives NULL for a missing table, where selecting from it directly would raise an
  // error, and an error inside InitServerSchema's transaction would make the server refuse every
  // later statement in it.
  ServerResult present = connection.Exec(
      "SELECT to_regclass('cadastro.schema_version') IS NOT NULL");
  // PostgreSQL writes a boolean as the text t or f.
  if (present.Text(0, 0) != "t") return 0;
  // The highest number counts, so scripts can each add a row: rows 1 and 2 mean version 2. Over no
  // rows max is NULL, which COALESCE turns into 0.
  ServerResult version = connection.Exec("SELECT COALESCE(max(version), 0) FROM cadastro.schema_version");
  return static_cast<int>(version.Number(0, 0));
}

// Can be run again on a current schema: no script runs then, but the rights are granted once more,
// which is how a further desk role gets access. Rights given to an earlier role stay. PostgreSQL
// runs schema changes inside transactions, so a failure before the commit leaves neither half a
// schema nor a version number without its tables.
SchemaInit InitServerSchema(ServerConnection& connection, const std::string& deskRole) {
  ServerConnection::Transaction transaction(connection);
  // Two initialisations at once: the second waits and then finds the schema.
  connection.Exec("SELECT pg_advisory_xact_lock(4242001)");
  // The name is compared exactly as stored: a role created unquoted as Desks is stored as desks,
  // and only that spelling is found. The role is never created here.
  if (connection.Exec("SELECT 1 FROM pg_roles WHERE rolname = $1", {deskRole}).Rows() == 0)
    throw EServerError("The desks' role " + deskRole +
                       " does not exist on the server; create it first (CREATE ROLE " + deskRole +
                       " NOLOGIN)");
  // This has to follow the lock. Read before it, two initialisations could both find 0, and the
  // second would fail at CREATE SCHEMA.
  const int found = ServerSchemaVersion(connection);
  // Without this stop a newer schema would skip the loop below, have rights granted on it, and be
  // reported as migrated.
  if (found > kServerSchemaVersion)
    throw EServerError("The register on the server has schema version " + std::to_string(found) +
                       ", newer than this program's " + std::to_string(kServerSchemaVersion) +
                       "; update Cadastro");
  // Starts at the version found: from 0 the first script to run is kMigrations[0], and when the
  // schema is current the loop does nothing.
  for (int version = found; version < kServerSchemaVersion; ++version)
    connection.ExecScript(kMigrations[version]);
  // A DO block takes no parameters, so the role's name travels in a setting. The true limits it to
  // this transaction, so the rights script must run before the commit.
  connection.Exec("SELECT set_config('cadastro.desks', $1, true)", {deskRole});
  // Comes after the scripts because a grant on all tables or functions reaches only those that
  // exist at that moment. The functions run with their caller's rights, so desks need INSERT on
  // both tables as well as EXECUTE.
  connection.ExecScript(kDeskRights);
  // Also releases the advisory lock, on which desks' changes wait meanwhile, since the triggers
  // take the same one.
  transaction.Commit();
  // Judged by the version found before the scripts ran, not the one reached.
  if (found == kServerSchemaVersion) return SchemaInit::kCurrent;
  return found == 0 ? SchemaInit::kCreated : SchemaInit::kMigrated;
}

// Run by ServerRegister's constructor, so no register is read or changed through it unless the
// version matches exactly.
void RequireServerSchema(ServerConnection& connection) {
  const int version = ServerSchemaVersion(connection);
  if (version == kServerSchemaVersion) return;
  // Tested before the older-version case, which 0 would also satisfy and which would then speak of
  // a schema version 0.
  if (version == 0)
    throw EServerError(NotInitialisedMessage());
  if (version < kServerSchemaVersion)
    throw EServerError("The register on the server has schema version " + std::to_string(version) +
                       "; run cadastro-tool --server ... init to bring it to version " +
                       std::to_string(kServerSchemaVersion));
  // Only a newer schema gets this far. Initialising from this program would not help, as
  // InitServerSchema refuses it too.
  throw EServerError("The register on the server has schema version " + std::to_string(version) +
                     ", newer than this program's " + std::to_string(kServerSchemaVersion) +
                     "; update Cadastro");
}

}  // namespace cadastro
