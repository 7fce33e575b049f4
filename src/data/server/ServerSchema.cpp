/*
 * Creates, upgrades and checks the PostgreSQL schema that holds the register. The schema is a
 * chain of SQL scripts, each starting from what the one before it left and recording its own
 * number in cadastro.schema_version, so the highest number there tells which scripts have run.
 * InitServerSchema takes that number, runs the remaining scripts in order and grants the desks'
 * role its rights, all in one transaction. RequireServerSchema compares the same number with the
 * program's and changes nothing. The rules on the data itself, such as numbering, conflicts and
 * erasure, are kept by the triggers and functions in the scripts, whichever program writes.
 */
#include "ServerSchema.h"

#include "ServerConnection.h"
#include "ServerErrors.h"
#include "ServerFailure.h"

namespace cadastro {
namespace {

// Version 1, as its release wrote it (every later version starts from it).
// Every number a trigger assigns is taken under the register's one
// transaction lock (an advisory lock here; version 2 locks the change log
// instead), so rows and log entries are numbered without gaps in the order
// their transactions commit, and a desk that has read entry N has read
// every entry before it.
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

// Version 2: changes taken once and never over a newer one, values that fit
// their columns, and a lock that only the register's own roles can hold.
//
//  - The register has an identity of its own (cadastro.register), which a
//    desk's copy records with the log position it was current at.
//  - Every change can carry an identity made on the desk (change_id, unique)
//    and the log position the desk had taken in when it made it (base).
//    A change whose identity the log holds is answered "taken" and not
//    applied again; a change of a cell that an entry after its base changed
//    is answered "conflict" and not applied at all. A base of NULL is a
//    change made deliberately over whatever the server holds.
//  - The desks write only through the post functions, which run as the
//    schema's owner (SECURITY DEFINER, search_path pinned) and serialise on
//    an EXCLUSIVE lock of the change log: readers never wait for it, and
//    only a role with more than read rights on the log can take it, so no
//    login can stop the posts with a lock of its own. The lock is waited for
//    a bounded time, then refused with a message that says so.
//  - Every value stored is checked against its column: trailing blanks are
//    dropped as the table drops them, and a text longer than the column's
//    width (in characters) is refused.
constexpr const char kVersion2[] = R"SQL(
CREATE TABLE cadastro.register (
  only_one boolean PRIMARY KEY DEFAULT true CHECK (only_one),
  id uuid NOT NULL DEFAULT gen_random_uuid()
);
INSERT INTO cadastro.register DEFAULT VALUES;

ALTER TABLE cadastro.change_log
  ADD COLUMN change_id text CHECK (char_length(change_id) BETWEEN 1 AND 200),
  ADD COLUMN base bigint CHECK (base >= 0);
CREATE UNIQUE INDEX change_log_change_id ON cadastro.change_log (change_id);

-- The wait is bounded for this lock only: the session's own limit holds
-- again for whatever its transaction does next.
CREATE FUNCTION cadastro.lock_log() RETURNS void LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog AS $$
DECLARE
  previous text := current_setting('lock_timeout');
BEGIN
  PERFORM set_config('lock_timeout', '5s', true);
  LOCK TABLE cadastro.change_log IN EXCLUSIVE MODE;
  PERFORM set_config('lock_timeout', previous, true);
EXCEPTION WHEN lock_not_available THEN
  RAISE EXCEPTION 'The register is busy: another session has held its change log for more than 5 seconds, so nothing was written; try again, or ask the administrator which session holds it'
    USING ERRCODE = 'lock_not_available';
END $$;

-- A value as it is stored in column p_position: trailing blanks dropped, and
-- refused when longer than the column.
CREATE FUNCTION cadastro.checked_value(p_position integer, p_value text) RETURNS text LANGUAGE plpgsql STABLE
SET search_path = pg_catalog AS $$
DECLARE
  v text := rtrim(p_value, ' ');
  col record;
BEGIN
  IF v IS NULL THEN
    RETURN NULL;
  END IF;
  SELECT name, width INTO col FROM cadastro.columns WHERE position = p_position;
  IF char_length(v) > col.width THEN
    RAISE EXCEPTION 'A text of % characters does not fit column % (at most %): "%"',
      char_length(v), col.name, col.width, left(v, 40) || CASE WHEN char_length(v) > 40 THEN '...' ELSE '' END
      USING ERRCODE = 'string_data_right_truncation';
  END IF;
  RETURN v;
END $$;

-- The stored values that break those rules (written before they were
-- checked): one line per value.
CREATE FUNCTION cadastro.rows_breaking_rules()
RETURNS TABLE (stored bigint, column_name text, characters integer, width integer) LANGUAGE sql STABLE
SET search_path = pg_catalog AS $$
  SELECT r.id, c.name, char_length(rtrim(v.value, ' ')), c.width
  FROM cadastro.rows r
  CROSS JOIN LATERAL (VALUES (0, r.nome), (1, r.emdereco), (2, r.cidade)) AS v (position, value)
  JOIN cadastro.columns c ON c.position = v.position
  WHERE char_length(rtrim(v.value, ' ')) > c.width
  ORDER BY r.id, v.position
$$;

CREATE OR REPLACE FUNCTION cadastro.rows_number() RETURNS trigger LANGUAGE plpgsql
SET search_path = pg_catalog AS $$
BEGIN
  PERFORM cadastro.lock_log();
  NEW.id := COALESCE((SELECT max(id) FROM cadastro.rows), -1) + 1;
  IF NEW.base AND (EXISTS (SELECT 1 FROM cadastro.change_log)
                   OR EXISTS (SELECT 1 FROM cadastro.rows WHERE NOT base)) THEN
    RAISE EXCEPTION 'rows stored before the change log can only be added to an empty register';
  END IF;
  NEW.nome := cadastro.checked_value(0, NEW.nome);
  NEW.emdereco := cadastro.checked_value(1, NEW.emdereco);
  NEW.cidade := cadastro.checked_value(2, NEW.cidade);
  RETURN NEW;
END $$;

CREATE OR REPLACE FUNCTION cadastro.log_number() RETURNS trigger LANGUAGE plpgsql
SET search_path = pg_catalog AS $$
BEGIN
  PERFORM cadastro.lock_log();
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

DROP FUNCTION cadastro.post_insert(text, text, text);
DROP FUNCTION cadastro.post_modify(bigint, boolean, boolean, boolean, text, text, text);
DROP FUNCTION cadastro.post_delete(bigint);

-- What a post did: 'done' (stored: the new row, or the version deleted),
-- 'taken' (the change's identity was applied before; stored: the row it
-- made then), 'gone' (a deletion of a client deleted already), or one line
-- 'conflict' per cell that the server changed after the change's base
-- (stored: the client's newest version; column_name, both values; no
-- column for a client deleted after the base). A conflict writes nothing.
CREATE TYPE cadastro.post_answer AS (
  outcome text, stored bigint, column_name text, server_value text, desk_value text
);

-- Takes the log's lock and checks the change's base; the row an earlier
-- application of p_change made, or NULL.
CREATE FUNCTION cadastro.taken_change(p_change text, p_base bigint) RETURNS bigint LANGUAGE plpgsql
SET search_path = pg_catalog AS $$
DECLARE
  last bigint;
  earlier bigint;
BEGIN
  PERFORM cadastro.lock_log();
  IF p_base IS NOT NULL THEN
    last := COALESCE((SELECT max(seq) FROM cadastro.change_log), 0);
    IF p_base < 0 OR p_base > last THEN
      RAISE EXCEPTION 'The change was made on log position %, beyond the register''s % entries: it comes from another register', p_base, last
        USING ERRCODE = 'invalid_parameter_value';
    END IF;
  END IF;
  IF p_change IS NOT NULL THEN
    SELECT row_id INTO earlier FROM cadastro.change_log WHERE change_id = p_change;
  END IF;
  RETURN earlier;
END $$;

-- Follows version p_row of a client to its newest version; `changed` marks
-- the cells that entries after p_base changed on the way.
CREATE FUNCTION cadastro.changed_since(p_row bigint, p_base bigint, OUT newest bigint, OUT changed boolean[])
LANGUAGE plpgsql STABLE
SET search_path = pg_catalog AS $$
DECLARE
  step record;
BEGIN
  IF NOT EXISTS (SELECT 1 FROM cadastro.rows WHERE id = p_row) THEN
    RAISE EXCEPTION 'row % does not exist', p_row USING ERRCODE = 'invalid_parameter_value';
  END IF;
  newest := p_row;
  changed := ARRAY[false, false, false];
  LOOP
    SELECT l.seq, l.row_id,
           a.nome IS DISTINCT FROM b.nome AS d0, a.emdereco IS DISTINCT FROM b.emdereco AS d1,
           a.cidade IS DISTINCT FROM b.cidade AS d2
      INTO step
      FROM cadastro.change_log l JOIN cadastro.rows a ON a.id = l.replaced JOIN cadastro.rows b ON b.id = l.row_id
      WHERE l.replaced = newest;
    EXIT WHEN NOT FOUND;
    IF p_base IS NOT NULL AND step.seq > p_base THEN
      changed := ARRAY[changed[1] OR step.d0, changed[2] OR step.d1, changed[3] OR step.d2];
    END IF;
    newest := step.row_id;
  END LOOP;
END $$;

-- A new client.
CREATE FUNCTION cadastro.post_insert(p_change text, p_base bigint, v0 text, v1 text, v2 text)
RETURNS SETOF cadastro.post_answer LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog AS $$
DECLARE
  r bigint := cadastro.taken_change(p_change, p_base);
BEGIN
  IF r IS NOT NULL THEN
    RETURN QUERY VALUES ('taken'::text, r, NULL::text, NULL::text, NULL::text);
    RETURN;
  END IF;
  INSERT INTO cadastro.rows (nome, emdereco, cidade) VALUES (v0, v1, v2) RETURNING id INTO r;
  INSERT INTO cadastro.change_log (kind, row_id, change_id, base) VALUES (1, r, p_change, p_base);
  RETURN QUERY VALUES ('done'::text, r, NULL::text, NULL::text, NULL::text);
END $$;

-- A desk's change of the client it saw as p_row: the cells it changed (c0 to
-- c2) are written onto the client's newest version, the others keep what
-- that version holds (the desk may send NULL for them). A client deleted
-- meanwhile comes back as a new client with the desk's values when the
-- change is deliberate (no base); otherwise that deletion is a conflict.
CREATE FUNCTION cadastro.post_modify(p_change text, p_base bigint, p_row bigint,
                                     c0 boolean, c1 boolean, c2 boolean, v0 text, v1 text, v2 text)
RETURNS SETOF cadastro.post_answer LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog AS $$
DECLARE
  r bigint := cadastro.taken_change(p_change, p_base);
  since record;
  deleted_at bigint;
  cur record;
  server text[];
  wanted boolean[] := ARRAY[c0, c1, c2];
  desk text[] := ARRAY[rtrim(v0, ' '), rtrim(v1, ' '), rtrim(v2, ' ')];
  conflicts integer := 0;
BEGIN
  IF r IS NOT NULL THEN
    RETURN QUERY VALUES ('taken'::text, r, NULL::text, NULL::text, NULL::text);
    RETURN;
  END IF;
  since := cadastro.changed_since(p_row, p_base);
  SELECT seq INTO deleted_at FROM cadastro.change_log WHERE kind = 3 AND row_id = since.newest;
  IF deleted_at IS NOT NULL THEN
    IF p_base IS NOT NULL AND deleted_at > p_base THEN
      RETURN QUERY VALUES ('conflict'::text, since.newest, NULL::text, NULL::text, NULL::text);
      RETURN;
    END IF;
    RETURN QUERY SELECT * FROM cadastro.post_insert(p_change, p_base, v0, v1, v2);
    RETURN;
  END IF;
  SELECT nome, emdereco, cidade INTO cur FROM cadastro.rows WHERE id = since.newest;
  server := ARRAY[cur.nome, cur.emdereco, cur.cidade];
  FOR c IN 1..3 LOOP
    IF wanted[c] AND since.changed[c] AND desk[c] IS DISTINCT FROM server[c] THEN
      conflicts := conflicts + 1;
      RETURN QUERY SELECT 'conflict'::text, since.newest, k.name, server[c], desk[c]
        FROM cadastro.columns k WHERE k.position = c - 1;
    END IF;
  END LOOP;
  IF conflicts > 0 THEN
    RETURN;
  END IF;
  INSERT INTO cadastro.rows (nome, emdereco, cidade)
    VALUES (CASE WHEN c0 THEN v0 ELSE cur.nome END, CASE WHEN c1 THEN v1 ELSE cur.emdereco END,
            CASE WHEN c2 THEN v2 ELSE cur.cidade END)
    RETURNING id INTO r;
  INSERT INTO cadastro.change_log (kind, row_id, replaced, change_id, base)
    VALUES (2, r, since.newest, p_change, p_base);
  RETURN QUERY VALUES ('done'::text, r, NULL::text, NULL::text, NULL::text);
END $$;

-- A desk's deletion of the client it saw as p_row: its newest version is
-- deleted, unless a cell of it changed after the base (a conflict per cell,
-- the desk's value being the one it saw).
CREATE FUNCTION cadastro.post_delete(p_change text, p_base bigint, p_row bigint)
RETURNS SETOF cadastro.post_answer LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog AS $$
DECLARE
  r bigint := cadastro.taken_change(p_change, p_base);
  since record;
  cur record;
  seen record;
BEGIN
  IF r IS NOT NULL THEN
    RETURN QUERY VALUES ('taken'::text, r, NULL::text, NULL::text, NULL::text);
    RETURN;
  END IF;
  since := cadastro.changed_since(p_row, p_base);
  IF EXISTS (SELECT 1 FROM cadastro.change_log WHERE kind = 3 AND row_id = since.newest) THEN
    RETURN QUERY VALUES ('gone'::text, NULL::bigint, NULL::text, NULL::text, NULL::text);
    RETURN;
  END IF;
  IF true = ANY (since.changed) THEN
    SELECT nome, emdereco, cidade INTO cur FROM cadastro.rows WHERE id = since.newest;
    SELECT nome, emdereco, cidade INTO seen FROM cadastro.rows WHERE id = p_row;
    RETURN QUERY SELECT 'conflict'::text, since.newest, k.name,
                        (ARRAY[cur.nome, cur.emdereco, cur.cidade])[k.position + 1],
                        (ARRAY[seen.nome, seen.emdereco, seen.cidade])[k.position + 1]
      FROM cadastro.columns k WHERE since.changed[k.position + 1] ORDER BY k.position;
    RETURN;
  END IF;
  INSERT INTO cadastro.change_log (kind, row_id, change_id, base) VALUES (3, since.newest, p_change, p_base);
  RETURN QUERY VALUES ('done'::text, since.newest, NULL::text, NULL::text, NULL::text);
END $$;

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA cadastro FROM PUBLIC;
INSERT INTO cadastro.schema_version VALUES (2);
)SQL";

// Version 3: a client erased on request, and plain views for other tools.
//
//  - An erasure blanks the three texts of every stored version of one
//    client (the current version is deleted first, with a logged deletion)
//    and is logged in cadastro.erasures with its time and user, no text;
//    cadastro.erased_rows names the versions it blanked. Only the function
//    cadastro.erase_client does it: the rows' trigger lets an UPDATE through
//    only when it blanks a version listed there, made as the schema's owner
//    from inside that function (its own call stack says so, which no
//    session setting can fake). Only the owner may call it.
//  - A change or deletion of an erased client is answered "erased" and
//    writes nothing: the client does not come back as a new one.
//  - The bytes of the old versions stay in the table files until a
//    VACUUM FULL rewrites them, which cannot run inside a transaction: an
//    erasure stays marked unvacuumed until the tool has run it.
//  - cadastro.clients and cadastro.history show the register without its
//    row statuses, for psql, office suites and report tools.
constexpr const char kVersion3[] = R"SQL(
CREATE TABLE cadastro.erasures (
  id integer PRIMARY KEY,
  made_at timestamptz NOT NULL DEFAULT clock_timestamp(),
  made_by text NOT NULL DEFAULT session_user,
  versions integer NOT NULL CHECK (versions > 0),
  vacuumed boolean NOT NULL DEFAULT false
);

CREATE TABLE cadastro.erased_rows (
  row_id bigint PRIMARY KEY REFERENCES cadastro.rows (id),
  erasure integer NOT NULL REFERENCES cadastro.erasures (id)
);

-- The register's owner: the role that owns the schema.
CREATE FUNCTION cadastro.owner() RETURNS name LANGUAGE sql STABLE
SET search_path = pg_catalog AS $$
  SELECT pg_get_userbyid(nspowner) FROM pg_namespace WHERE nspname = 'cadastro'
$$;

CREATE FUNCTION cadastro.rows_blanked() RETURNS trigger LANGUAGE plpgsql
SET search_path = pg_catalog AS $$
DECLARE
  stack text;
BEGIN
  GET DIAGNOSTICS stack = PG_CONTEXT;
  IF current_user = cadastro.owner()
     AND position('PL/pgSQL function cadastro.erase_client(bigint)' IN stack) > 0
     AND NEW.id = OLD.id AND NEW.base = OLD.base
     AND NEW.nome IS NULL AND NEW.emdereco IS NULL AND NEW.cidade IS NULL
     AND EXISTS (SELECT 1 FROM cadastro.erased_rows WHERE row_id = OLD.id) THEN
    RETURN NEW;
  END IF;
  RAISE EXCEPTION 'the register''s history is kept whole: UPDATE on rows is refused (only cadastro.erase_client, run by the register''s owner, blanks an erased client)';
END $$;
DROP TRIGGER rows_kept ON cadastro.rows;
CREATE TRIGGER rows_kept BEFORE DELETE OR TRUNCATE ON cadastro.rows
  FOR EACH STATEMENT EXECUTE FUNCTION cadastro.refuse_rewrite();
CREATE TRIGGER rows_blanked BEFORE UPDATE ON cadastro.rows
  FOR EACH ROW EXECUTE FUNCTION cadastro.rows_blanked();

-- Erases the client whose version p_row is: returns how many stored
-- versions were blanked.
CREATE FUNCTION cadastro.erase_client(p_row bigint) RETURNS integer LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog AS $$
DECLARE
  versions bigint[];
  newest bigint;
  erasure integer;
BEGIN
  IF session_user <> cadastro.owner() AND NOT pg_has_role(session_user, cadastro.owner(), 'MEMBER') THEN
    RAISE EXCEPTION 'Only the register''s owner, %, may erase a client', cadastro.owner()
      USING ERRCODE = 'insufficient_privilege';
  END IF;
  PERFORM cadastro.lock_log();
  IF NOT EXISTS (SELECT 1 FROM cadastro.rows WHERE id = p_row) THEN
    RAISE EXCEPTION 'row % does not exist', p_row USING ERRCODE = 'invalid_parameter_value';
  END IF;
  newest := cadastro.newest_version(p_row);
  WITH RECURSIVE version(id) AS (
    SELECT newest
    UNION
    SELECT l.replaced FROM cadastro.change_log l JOIN version v ON l.row_id = v.id WHERE l.kind = 2
  )
  SELECT array_agg(id ORDER BY id) INTO versions FROM version;
  IF EXISTS (SELECT 1 FROM cadastro.erased_rows WHERE row_id = ANY (versions)) THEN
    RAISE EXCEPTION 'The client of row % was erased already', p_row USING ERRCODE = 'invalid_parameter_value';
  END IF;
  IF cadastro.is_current(newest) THEN
    INSERT INTO cadastro.change_log (kind, row_id) VALUES (3, newest);
  END IF;
  erasure := COALESCE((SELECT max(id) FROM cadastro.erasures), 0) + 1;
  INSERT INTO cadastro.erasures (id, versions) VALUES (erasure, cardinality(versions));
  INSERT INTO cadastro.erased_rows SELECT unnest(versions), erasure;
  UPDATE cadastro.rows SET nome = NULL, emdereco = NULL, cidade = NULL WHERE id = ANY (versions);
  PERFORM pg_notify('cadastro_changes', '');
  RETURN cardinality(versions);
END $$;

-- The posts of version 2, answering "erased" (stored: the client's newest
-- version) for a change or deletion of an erased client.
CREATE OR REPLACE FUNCTION cadastro.post_modify(p_change text, p_base bigint, p_row bigint,
                                     c0 boolean, c1 boolean, c2 boolean, v0 text, v1 text, v2 text)
RETURNS SETOF cadastro.post_answer LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog AS $$
DECLARE
  r bigint := cadastro.taken_change(p_change, p_base);
  since record;
  deleted_at bigint;
  cur record;
  server text[];
  wanted boolean[] := ARRAY[c0, c1, c2];
  desk text[] := ARRAY[rtrim(v0, ' '), rtrim(v1, ' '), rtrim(v2, ' ')];
  conflicts integer := 0;
BEGIN
  IF r IS NOT NULL THEN
    RETURN QUERY VALUES ('taken'::text, r, NULL::text, NULL::text, NULL::text);
    RETURN;
  END IF;
  since := cadastro.changed_since(p_row, p_base);
  IF EXISTS (SELECT 1 FROM cadastro.erased_rows WHERE row_id = since.newest) THEN
    RETURN QUERY VALUES ('erased'::text, since.newest, NULL::text, NULL::text, NULL::text);
    RETURN;
  END IF;
  SELECT seq INTO deleted_at FROM cadastro.change_log WHERE kind = 3 AND row_id = since.newest;
  IF deleted_at IS NOT NULL THEN
    IF p_base IS NOT NULL AND deleted_at > p_base THEN
      RETURN QUERY VALUES ('conflict'::text, since.newest, NULL::text, NULL::text, NULL::text);
      RETURN;
    END IF;
    RETURN QUERY SELECT * FROM cadastro.post_insert(p_change, p_base, v0, v1, v2);
    RETURN;
  END IF;
  SELECT nome, emdereco, cidade INTO cur FROM cadastro.rows WHERE id = since.newest;
  server := ARRAY[cur.nome, cur.emdereco, cur.cidade];
  FOR c IN 1..3 LOOP
    IF wanted[c] AND since.changed[c] AND desk[c] IS DISTINCT FROM server[c] THEN
      conflicts := conflicts + 1;
      RETURN QUERY SELECT 'conflict'::text, since.newest, k.name, server[c], desk[c]
        FROM cadastro.columns k WHERE k.position = c - 1;
    END IF;
  END LOOP;
  IF conflicts > 0 THEN
    RETURN;
  END IF;
  INSERT INTO cadastro.rows (nome, emdereco, cidade)
    VALUES (CASE WHEN c0 THEN v0 ELSE cur.nome END, CASE WHEN c1 THEN v1 ELSE cur.emdereco END,
            CASE WHEN c2 THEN v2 ELSE cur.cidade END)
    RETURNING id INTO r;
  INSERT INTO cadastro.change_log (kind, row_id, replaced, change_id, base)
    VALUES (2, r, since.newest, p_change, p_base);
  RETURN QUERY VALUES ('done'::text, r, NULL::text, NULL::text, NULL::text);
END $$;

CREATE OR REPLACE FUNCTION cadastro.post_delete(p_change text, p_base bigint, p_row bigint)
RETURNS SETOF cadastro.post_answer LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog AS $$
DECLARE
  r bigint := cadastro.taken_change(p_change, p_base);
  since record;
  cur record;
  seen record;
BEGIN
  IF r IS NOT NULL THEN
    RETURN QUERY VALUES ('taken'::text, r, NULL::text, NULL::text, NULL::text);
    RETURN;
  END IF;
  since := cadastro.changed_since(p_row, p_base);
  IF EXISTS (SELECT 1 FROM cadastro.erased_rows WHERE row_id = since.newest) THEN
    RETURN QUERY VALUES ('erased'::text, since.newest, NULL::text, NULL::text, NULL::text);
    RETURN;
  END IF;
  IF EXISTS (SELECT 1 FROM cadastro.change_log WHERE kind = 3 AND row_id = since.newest) THEN
    RETURN QUERY VALUES ('gone'::text, NULL::bigint, NULL::text, NULL::text, NULL::text);
    RETURN;
  END IF;
  IF true = ANY (since.changed) THEN
    SELECT nome, emdereco, cidade INTO cur FROM cadastro.rows WHERE id = since.newest;
    SELECT nome, emdereco, cidade INTO seen FROM cadastro.rows WHERE id = p_row;
    RETURN QUERY SELECT 'conflict'::text, since.newest, k.name,
                        (ARRAY[cur.nome, cur.emdereco, cur.cidade])[k.position + 1],
                        (ARRAY[seen.nome, seen.emdereco, seen.cidade])[k.position + 1]
      FROM cadastro.columns k WHERE since.changed[k.position + 1] ORDER BY k.position;
    RETURN;
  END IF;
  INSERT INTO cadastro.change_log (kind, row_id, change_id, base) VALUES (3, since.newest, p_change, p_base);
  RETURN QUERY VALUES ('done'::text, since.newest, NULL::text, NULL::text, NULL::text);
END $$;

-- The current clients, with when and by whom each was last changed (no
-- time for an entry pushed from a data file, nor for a row from before the
-- change log).
CREATE VIEW cadastro.clients AS
  SELECT r.id AS stored, r.nome, r.emdereco, r.cidade, l.made_at AS changed_at, l.made_by AS changed_by
    FROM cadastro.rows r
    LEFT JOIN cadastro.change_log l ON l.row_id = r.id AND l.kind IN (1, 2)
   WHERE NOT EXISTS (SELECT 1 FROM cadastro.change_log x WHERE x.replaced = r.id)
     AND NOT EXISTS (SELECT 1 FROM cadastro.change_log x WHERE x.kind = 3 AND x.row_id = r.id);

-- Every change in the order made, with the version it made or deleted
-- (blank when erased on request).
CREATE VIEW cadastro.history AS
  SELECT l.seq AS entry,
         CASE l.kind WHEN 1 THEN 'added' WHEN 2 THEN 'changed' ELSE 'deleted' END AS change,
         l.row_id AS stored, l.replaced, r.nome, r.emdereco, r.cidade, l.made_at, l.made_by,
         EXISTS (SELECT 1 FROM cadastro.erased_rows e WHERE e.row_id = l.row_id) AS erased
    FROM cadastro.change_log l JOIN cadastro.rows r ON r.id = l.row_id;

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA cadastro FROM PUBLIC;
INSERT INTO cadastro.schema_version VALUES (3);
)SQL";

// The scripts that bring a schema from version i to i + 1, kMigrations[i].
const char* const kMigrations[] = {kVersion1, kVersion2, kVersion3};
// InitServerSchema uses a version number as an index into kMigrations, up to kServerSchemaVersion
// - 1. Raising the constant without adding a script would make that loop read past the end of the
// array, so the mismatch stops the build instead.
static_assert(sizeof(kMigrations) / sizeof(kMigrations[0]) == kServerSchemaVersion,
              "one script per schema version");

// The desks' rights at each version, kDeskRights[version - 1], for the role
// named in the setting cadastro.desks (a parameter of the session, quoted as
// an identifier by the server itself). From version 2 the desks write only
// through the post functions, granted by name.
constexpr const char kDeskRights1[] = R"SQL(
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

// The rights are rebuilt rather than added to, because a role set up at version 1 holds INSERT on
// two tables and EXECUTE on every function, and would keep writing around the post functions. The
// REVOKE of EXECUTE has to come before the GRANT by name, or it would take the post functions away
// again. GRANT ON ALL TABLES reaches just the tables and views that exist when it runs, so it must
// run after the migrations to cover, for instance, the views cadastro.clients and
// cadastro.history. A post function whose argument types change must be changed in this list too.
constexpr const char kDeskRights2[] = R"SQL(
DO $$
DECLARE
  desks text := current_setting('cadastro.desks');
BEGIN
  EXECUTE format('GRANT USAGE ON SCHEMA cadastro TO %I', desks);
  EXECUTE format('GRANT SELECT ON ALL TABLES IN SCHEMA cadastro TO %I', desks);
  EXECUTE format('REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON ALL TABLES IN SCHEMA cadastro FROM %I', desks);
  EXECUTE format('REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA cadastro FROM %I', desks);
  EXECUTE format('GRANT EXECUTE ON FUNCTION cadastro.post_insert(text, bigint, text, text, text), '
                 'cadastro.post_modify(text, bigint, bigint, boolean, boolean, boolean, text, text, text), '
                 'cadastro.post_delete(text, bigint, bigint), cadastro.rows_breaking_rules() TO %I', desks);
END $$;
)SQL";

// Version 3 adds no function for the desks: the erasure is the owner's.
const char* const kDeskRights[] = {kDeskRights1, kDeskRights2, kDeskRights2};
// InitServerSchema picks the rights with kDeskRights[target - 1], so each version needs an entry
// even when its rights are those of the version before, as versions 2 and 3 share one script. A
// missing entry would be an index past the end.
static_assert(sizeof(kDeskRights) / sizeof(kDeskRights[0]) == kServerSchemaVersion,
              "the desks' rights of every schema version");

}  // namespace

// Returns 0 when the database holds no register schema, otherwise the highest version recorded. It
// takes two queries because PostgreSQL resolves table names before it runs a statement: a single
// query naming cadastro.schema_version would fail where the table does not exist. InitServerSchema
// calls this inside its transaction, where a failed statement would make the server refuse every
// statement after it.
int ServerSchemaVersion(ServerConnection& connection) {
  // to_regclass answers NULL for a table that does not exist, where a cast to regclass would raise
  // an error. IS NOT NULL turns that into a plain true or false, so there is one row to read in
  // either case.
  ServerResult present = connection.Exec(
      "SELECT to_regclass('cadastro.schema_version') IS NOT NULL");
  // PostgreSQL writes a boolean as "t" or "f" in its text form, not as "true" or "false".
  if (present.Text(0, 0) != "t") return 0;
  // Each migration inserts its own number and leaves the earlier ones, so a schema at version 3
  // holds the rows 1, 2 and 3 and max() gives 3. On an empty table max() is NULL, which COALESCE
  // makes 0, the same answer as for a missing table.
  ServerResult version = connection.Exec("SELECT COALESCE(max(version), 0) FROM cadastro.schema_version");
  // The column is a PostgreSQL integer of 32 bits, so the cast to int loses nothing.
  return static_cast<int>(version.Number(0, 0));
}

namespace {

// Init grants rights and alters the schema, which only its owner may do: a
// GRANT by any other role is a mere warning, so it is refused here instead.
void RequireSchemaOwner(ServerConnection& connection) {
  // One query gives both the owner's name, for the message, and whether the role in force owns the
  // schema. It compares the role itself, not membership: a role that is merely a member of the
  // owning role gets "f", and so does a superuser that is not the owner. current_user follows SET
  // ROLE, so a session that has switched to the owning role passes.
  ServerResult owner = connection.Exec(
      "SELECT pg_get_userbyid(nspowner), nspowner = (SELECT oid FROM pg_roles WHERE rolname = current_user) "
      "FROM pg_namespace WHERE nspname = 'cadastro'");
  // No row means the schema does not exist yet, which is the first initialisation: whoever runs it
  // creates the schema and becomes its owner. The row count has to be tested first, since without
  // a row there is no second column to read.
  if (owner.Rows() == 0 || owner.Text(0, 1) == "t") return;
  // InitServerSchema reaches this point before it has run a migration or a grant, so a refusal
  // here comes with the schema and the desks' rights as they were.
  throw EServerError("The register's schema belongs to the role " + owner.Text(0, 0) + ", not to " +
                     connection.User() + ": only " + owner.Text(0, 0) +
                     " may run init (it grants the desks' rights and brings the schema up to date)");
}

// Widths count characters, which only a UTF-8 database counts as the
// desks do.
void RequireUtf8(ServerConnection& connection) {
  // The encoding belongs to the database, so it is looked up for the one this connection is in. In
  // an SQL_ASCII database char_length counts bytes: a name of 20 characters with one "é" sent as
  // UTF-8 would measure 21, and checked_value would refuse it for a column of width 20 although
  // the desk counts it as fitting.
  const std::string encoding =
      connection.Exec("SELECT pg_encoding_to_char(encoding) FROM pg_database WHERE datname = current_database()")
          .Text(0, 0);
  // UTF8, without a hyphen, is PostgreSQL's own name for the encoding and what pg_encoding_to_char
  // returns, so an exact comparison is enough.
  if (encoding != "UTF8")
    throw EServerError("The database's encoding is " + encoding +
                       ", not UTF8: a register needs a UTF-8 database (CREATE DATABASE ... ENCODING 'UTF8')");
}

}  // namespace

// Brings the schema up to toVersion, or leaves it where it is when it is already there or beyond,
// and grants deskRole the rights of the version reached. With version 1 found and toVersion 3 it
// runs kMigrations[1] and kMigrations[2], then kDeskRights[2], and returns kMigrated. PostgreSQL
// runs CREATE, ALTER and GRANT inside transactions, so other sessions see either the old schema or
// the finished one, never a stage between. The checks come first and the scripts last, which lets
// a refusal name its cause before anything is altered.
SchemaInit InitServerSchema(ServerConnection& connection, const std::string& deskRole, int toVersion) {
  // Both array indexes below rest on this range: with toVersion 0 on an empty database, target
  // would be 0 and the rights would be read from kDeskRights[-1]. It needs no server, so it is
  // settled before the transaction opens.
  if (toVersion < 1 || toVersion > kServerSchemaVersion)
    throw EServerError("No schema version " + std::to_string(toVersion));
  // The transaction has to be open before the steps below: LOCK TABLE is refused outside one, and
  // both SET LOCAL and the set_config with true last just as long as the transaction does.
  ServerConnection::Transaction transaction(connection);
  // The encoding is checked before anything is created, because a database's encoding is fixed
  // when the database is created: a register set up in the wrong one could not be corrected in
  // place.
  RequireUtf8(connection);
  // The name travels as a parameter and is compared exactly, case included. CREATE ROLE Desks
  // without quotes stores "desks", so asking for "Desks" finds no row. Without this check an
  // unknown role would come to light in the GRANT at the very end, after all the scripts had run,
  // as a bare server error.
  if (connection.Exec("SELECT 1 FROM pg_roles WHERE rolname = $1", {deskRole}).Rows() == 0)
    throw EServerError("The desks' role " + deskRole +
                       " does not exist on the server; create it first (CREATE ROLE " + deskRole +
                       " NOLOGIN)");
  // This stands before the lock below, so that another role gets a message naming the owner and
  // not the server's refusal of LOCK TABLE.
  RequireSchemaOwner(connection);
  // Two initialisations at once: the second waits here and then finds the
  // schema at its version (a desk, with only read rights, cannot take it).
  if (ServerSchemaVersion(connection) > 0) {
    // PostgreSQL's default is to wait for a lock without limit. SET LOCAL holds until the
    // transaction ends, so the 30 seconds bound not just the LOCK TABLE on the next line but also
    // the locks the migrations take, such as the one ALTER TABLE needs on the change log while
    // desks are using it. After that a wait ends in an error and the initialisation fails.
    connection.Exec("SET LOCAL lock_timeout = '30s'");
    // EXCLUSIVE mode conflicts with itself and with writers but not with a plain SELECT, so a
    // second initialisation waits while desks can still read the version. PostgreSQL has no unlock
    // for tables: the lock is held until the transaction ends, which covers all the scripts and
    // grants below.
    connection.Exec("LOCK TABLE cadastro.schema_version IN EXCLUSIVE MODE");
  }
  // The version is read again because the read above was made before the lock and may be out of
  // date. Take two initialisations that both saw version 2: the second waits, then reads 3 here
  // and runs no script. Going by the earlier 2 it would run the third script again and fail at
  // creating cadastro.erasures, which exists by then. This relies on each statement seeing what
  // was committed before it began, as at PostgreSQL's default isolation level.
  const int found = ServerSchemaVersion(connection);
  // This must come before target is worked out. A schema at version 4 would make target 4, and the
  // rights would be looked up at kDeskRights[3], past the end of an array of three. There is also
  // no way to know what rights a later version means its desks to have.
  if (found > kServerSchemaVersion)
    throw EServerError("The register on the server has schema version " + std::to_string(found) +
                       ", newer than this program's " + std::to_string(kServerSchemaVersion) +
                       "; update Cadastro");
  // The schema is not taken back to an earlier version. With version 3 found and toVersion 2,
  // target is 3: the loop runs no script, and the rights granted are those of version 3, matching
  // the functions that are really there.
  const int target = found > toVersion ? found : toVersion;
  // kMigrations[version] leads from version to version + 1, so an empty database brought to
  // version 3 runs the entries 0, 1 and 2. The order cannot change: the second script alters
  // tables and drops functions that the first one created, and the third replaces functions of the
  // second. Each script records its own number as its last statement, so nothing has to be
  // recorded here.
  for (int version = found; version < target; ++version) connection.ExecScript(kMigrations[version]);
  // Neither GRANT nor a DO block can take a parameter, so the role's name is left in a session
  // setting that the rights script reads with current_setting and quotes with %I. It has to be set
  // before the script runs, because current_setting raises an error for a setting that was never
  // made. The true makes it local to this transaction, so the connection does not carry it
  // further.
  connection.Exec("SELECT set_config('cadastro.desks', $1, true)", {deskRole});
  // The rights are granted even when no migration ran, so running init again on a current schema
  // is how a second role is given access. Granting a right that is already held changes nothing,
  // and a role named in an earlier run keeps what it has, since the script touches just the role
  // in the setting. After a migration the step is needed for the tables and functions that the
  // scripts have just added.
  connection.ExecScript(kDeskRights[target - 1]);
  // The new tables, their version numbers and the desks' rights become visible to other sessions
  // together here, and the lock on schema_version is released, which lets a waiting initialisation
  // go on.
  transaction.Commit();
  // This also covers a schema that was already beyond toVersion, since target then equals found.
  // It says that no script ran, not that nothing was done: the rights were granted all the same.
  if (found == target) return SchemaInit::kCurrent;
  // What counts is the starting point, not the number of scripts: from 0 to 3 is kCreated although
  // three ran, and from 2 to 3 is kMigrated.
  return found == 0 ? SchemaInit::kCreated : SchemaInit::kMigrated;
}

// Lists the stored texts longer than their column, one entry per cell, or nothing when all of them
// fit. Version 1 stored texts without checking them and the later scripts leave those rows as they
// are, so such values can remain in an upgraded register. Versions since replaced or deleted are
// looked at too, while the blanked texts of an erased client are NULL and do not show up. The
// schema must be at version 2 or later, the first to have rows_breaking_rules; at version 1 the
// query fails.
std::vector<ServerValueBreach> ServerValueBreaches(ServerConnection& connection) {
  // The columns are named in the order in which the loop below reads them by position, so neither
  // can be rearranged alone. The length comes without trailing blanks, as checked_value measures
  // it: 20 letters followed by 3 blanks in a column of width 20 count as 20 and are no breach.
  ServerResult found = connection.Exec(
      "SELECT stored, column_name, characters, width FROM cadastro.rows_breaking_rules()");
  std::vector<ServerValueBreach> breaches;
  breaches.reserve(static_cast<size_t>(found.Rows()));
  // The braces fill ServerValueBreach by position: row id, column name, length, allowed width. The
  // last two are both numbers, so exchanging them would still compile and report the wrong one as
  // the limit. A text of 23 characters in row 7's Nome, of width 20, gives 7, "Nome", 23, 20. The
  // width fits an int because cadastro.columns admits 1 to 8192.
  for (int i = 0; i < found.Rows(); ++i)
    breaches.push_back({found.Number(i, 0), found.Text(i, 1), found.Number(i, 2), static_cast<int>(found.Number(i, 3))});
  return breaches;
}

// Lets the caller go on only when the server's schema is exactly the version this program was
// built for, and throws EServerError otherwise. It only reads: it takes no explicit lock and does
// not start an upgrade, which is left to init because that needs the schema's owner. Each of the
// three failures has its own message, since each calls for a different remedy.
void RequireServerSchema(ServerConnection& connection) {
  // The version is read once, so the comparisons and the number in the message agree even if an
  // initialisation commits in the meantime.
  const int version = ServerSchemaVersion(connection);
  if (version == kServerSchemaVersion) return;
  // Version 0 is also below kServerSchemaVersion, so it has to be picked out first; otherwise a
  // database without a register would be reported as one at schema version 0.
  if (version == 0)
    throw EServerError(NotInitialisedMessage());
  // An older schema cannot be worked with as it stands, because the functions differ between
  // versions: post_insert takes three texts at version 1, but a change identity and a base before
  // them from version 2 on.
  if (version < kServerSchemaVersion)
    throw EServerError("The register on the server has schema version " + std::to_string(version) +
                       "; run cadastro-tool --server ... init to bring it to version " +
                       std::to_string(kServerSchemaVersion));
  // What is left is a schema newer than the program. Here the program has to change and not the
  // server, as no script leads back to an earlier version.
  throw EServerError("The register on the server has schema version " + std::to_string(version) +
                     ", newer than this program's " + std::to_string(kServerSchemaVersion) +
                     "; update Cadastro");
}

}  // namespace cadastro
