#!/usr/bin/env bash
# A PostgreSQL server private to one test run: a cluster made by initdb in a
# scratch folder, listening only on a Unix socket in that folder (no TCP
# port), run by an unprivileged user since PostgreSQL refuses to run as root.
#
#   private_server.sh start FOLDER   make the cluster, start it, add the roles
#   private_server.sh stop FOLDER    stop it and remove the folder
#   private_server.sh halt FOLDER    stop it, keeping the folder (to start again)
#   private_server.sh resume FOLDER  start a halted server again
#
# FOLDER is a link to a scratch folder under /tmp (or $TMPDIR), so that the
# unprivileged user reaches it wherever the build lies (a clone in /root is
# closed to others). The socket lies in FOLDER/s; FOLDER/conninfo holds the
# superuser's connection string. The roles made for the tests: cadastro_admin (owns the
# register's schema), cadastro_desk (the desks' group, no login) with its
# members desk_ana and desk_bia. Connections are trusted without a password:
# the socket is open to the server's own user (and root) only.
set -euo pipefail

action=${1:?usage: $0 start|stop|halt|resume FOLDER}
folder=${2:?usage: $0 start|stop|halt|resume FOLDER}
bin=${PG_BIN:-/usr/lib/postgresql/15/bin}

as_server=()
if [ "$(id -u)" -eq 0 ]; then
  as_server=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

start_server() {
  "${as_server[@]}" "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
    -o "-c listen_addresses='' -k $folder/s -c fsync=${PG_FSYNC:-off} -c max_connections=60 -c unix_socket_permissions=0700" start >/dev/null
}

# The scratch folder a FOLDER link points to (FOLDER itself when it is none).
resolve() { if [ -L "$1" ]; then readlink -f "$1"; else echo "$1"; fi; }

case "$action" in
  start)
    if [ -e "$folder" ]; then
      old=$(resolve "$folder")
      if [ -f "$old/data/postmaster.pid" ]; then
        "${as_server[@]}" "$bin/pg_ctl" -D "$old/data" -m immediate stop >/dev/null 2>&1 || true
      fi
      rm -rf "$old" "$folder"
    fi
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/cadastro-pg.XXXXXX")
    chmod 755 "$scratch"
    mkdir -p "$(dirname "$folder")"
    ln -s "$scratch" "$folder"
    folder=$scratch
    mkdir -p "$folder/data" "$folder/s"
    [ "$(id -u)" -eq 0 ] && chown -R 65534:65534 "$folder"
    "${as_server[@]}" "$bin/initdb" -D "$folder/data" -U postgres --auth=trust -E UTF8 \
      --locale=C.UTF-8 >"$folder/initdb.log" 2>&1 || { cat "$folder/initdb.log"; exit 1; }
    start_server
    echo "host=$folder/s user=postgres dbname=postgres" >"$folder/conninfo"
    "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$folder/s" -U postgres -d postgres <<'SQL'
CREATE ROLE cadastro_admin LOGIN;
CREATE ROLE cadastro_desk NOLOGIN;
CREATE ROLE desk_ana LOGIN IN ROLE cadastro_desk;
CREATE ROLE desk_bia LOGIN IN ROLE cadastro_desk;
SQL
    ;;
  stop)
    real=$(resolve "$folder")
    if [ -f "$real/data/postmaster.pid" ]; then
      "${as_server[@]}" "$bin/pg_ctl" -D "$real/data" -m fast -w stop >/dev/null
    fi
    rm -rf "$real" "$folder"
    ;;
  halt)
    folder=$(resolve "$folder")
    "${as_server[@]}" "$bin/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null
    ;;
  resume)
    folder=$(resolve "$folder")
    start_server
    ;;
  *)
    echo "unknown action $action" >&2
    exit 2
    ;;
esac
