#!/usr/bin/env bash
# A PostgreSQL server private to one test run: a cluster made by initdb in a
# scratch folder, listening only on a Unix socket in that folder (no TCP
# port), run by an unprivileged user since PostgreSQL refuses to run as root.
#
#   private_server.sh start FOLDER   make the cluster, start it, add the roles
#   private_server.sh stop FOLDER    stop it and remove the folder
#   private_server.sh halt FOLDER    stop it, keeping the folder (to start again)
#   private_server.sh resume FOLDER  start a halted server again
#   private_server.sh start-tcp FOLDER  as start, also listening on 127.0.0.1
#                                    at a free port (FOLDER/port), with TLS
#
# FOLDER is a link to a scratch folder under /tmp (or $TMPDIR), so that the
# unprivileged user reaches it wherever the build lies (a clone in /root is
# closed to others). The socket lies in FOLDER/s; FOLDER/conninfo holds the
# superuser's connection string. The roles made for the tests: cadastro_admin (owns the
# register's schema), cadastro_desk (the desks' group, no login) with its
# members desk_ana and desk_bia. Connections are trusted without a password:
# the socket is open to the server's own user (and root) only. Its WAL
# carries what logical decoding needs, so that a test can make a logical
# replication slot, as a subscriber would hold one.
#
# A server started with start-tcp takes TCP on loopback only, over TLS with a
# certificate for localhost signed by an authority made for the run
# (FOLDER/ca.crt; FOLDER/other-ca.crt is an authority that signed nothing),
# and also has desk_pass, a desk that must give its password (FOLDER/password)
# over TCP. Its socket is named after its port.
set -euo pipefail

action=${1:?usage: $0 start|stop|halt|resume FOLDER}
folder=${2:?usage: $0 start|stop|halt|resume FOLDER}
bin=${PG_BIN:-/usr/lib/postgresql/15/bin}

as_server=()
if [ "$(id -u)" -eq 0 ]; then
  as_server=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

start_server() {
  local tcp="-c listen_addresses=''"
  [ -f "$folder/port" ] && tcp="-c listen_addresses=127.0.0.1 -c port=$(cat "$folder/port") -c ssl=on"
  "${as_server[@]}" "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
    -o "$tcp -k $folder/s -c fsync=${PG_FSYNC:-off} -c max_connections=60 -c unix_socket_permissions=0700 -c wal_level=logical" start >/dev/null
}

# The authority and the server's certificate, and the TCP rules: TLS only.
make_tls() {
  local d=$folder/data
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Cadastro test authority" \
    -keyout "$folder/ca.key" -out "$folder/ca.crt" 2>/dev/null
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Another authority" \
    -keyout "$folder/other-ca.key" -out "$folder/other-ca.crt" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$d/server.key" -out "$folder/server.csr" 2>/dev/null
  printf 'subjectAltName=DNS:localhost\n' >"$folder/san.ext"
  openssl x509 -req -in "$folder/server.csr" -CA "$folder/ca.crt" -CAkey "$folder/ca.key" -CAcreateserial \
    -days 2 -extfile "$folder/san.ext" -out "$d/server.crt" 2>/dev/null
  chmod 600 "$d/server.key"
  [ "$(id -u)" -eq 0 ] && chown 65534:65534 "$d/server.key" "$d/server.crt"
  { echo "hostssl all desk_pass 127.0.0.1/32 scram-sha-256"
    echo "hostssl all all 127.0.0.1/32 trust"
    grep -v '^host' "$d/pg_hba.conf"; } >"$folder/hba" && cat "$folder/hba" >"$d/pg_hba.conf"
  head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$folder/password"
  chmod 644 "$folder/ca.crt" "$folder/other-ca.crt" "$folder/password"
}

# A free port on loopback: the server is started there, or on the next one.
start_on_free_port() {
  for _ in $(seq 1 20); do
    echo $((20000 + RANDOM % 40000)) >"$folder/port"
    start_server 2>/dev/null && return 0
  done
  echo "no free port found" >&2
  return 1
}

# The scratch folder a FOLDER link points to (FOLDER itself when it is none).
resolve() { if [ -L "$1" ]; then readlink -f "$1"; else echo "$1"; fi; }

case "$action" in
  start|start-tcp)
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
    port=""
    if [ "$action" = start-tcp ]; then
      make_tls
      start_on_free_port
      port="port=$(cat "$folder/port")"
    else
      start_server
    fi
    echo "host=$folder/s $port user=postgres dbname=postgres" >"$folder/conninfo"
    "$bin/psql" -X -q -v ON_ERROR_STOP=1 "$(cat "$folder/conninfo")" <<'SQL'
CREATE ROLE cadastro_admin LOGIN;
CREATE ROLE cadastro_desk NOLOGIN;
CREATE ROLE desk_ana LOGIN IN ROLE cadastro_desk;
CREATE ROLE desk_bia LOGIN IN ROLE cadastro_desk;
SQL
    if [ -n "$port" ]; then
      "$bin/psql" -X -q -v ON_ERROR_STOP=1 -v password="$(cat "$folder/password")" "$(cat "$folder/conninfo")" <<'SQL'
CREATE ROLE desk_pass LOGIN IN ROLE cadastro_desk PASSWORD :'password';
SQL
    fi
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
