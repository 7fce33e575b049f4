# Sourced by the window tests on a server, after tests/e2e/lib.sh: the run's
# own private server in $WORK/pg, stopped at the end together with every
# process listed in PIDS, and start_register to start it and make the
# register on it as its owner.
SERVER_SCRIPT="$(dirname "${BASH_SOURCE[0]}")/private_server.sh"
TOOL="$(dirname "$EXE")/cadastro-tool"
[ -x "$TOOL" ] || fail "$TOOL is not built"

PG="$WORK/pg"
STATE="$WORK/state"  # the desks' state folder
PIDS=()
trap 'for p in "${PIDS[@]+"${PIDS[@]}"}"; do kill -KILL "$p" 2>/dev/null || true; done
      bash "$SERVER_SCRIPT" stop "$PG" >/dev/null 2>&1 || true; cleanup' EXIT

# start_register start|start-tcp: the server started on its Unix socket
# (start-tcp: on loopback TCP with TLS too), its owner given the right to
# make the register, and the register made. Sets SOCKET (the server's place,
# as a connection string begins) and ADMIN (the owner's connection string).
start_register() {
  bash "$SERVER_SCRIPT" "$1" "$PG" || fail "the private server did not start"
  SOCKET="host=$PG/s"
  [ "$1" = start-tcp ] && SOCKET="$SOCKET port=$(cat "$PG/port")"
  ADMIN="$SOCKET dbname=postgres user=cadastro_admin"
  psql -X -q "$SOCKET dbname=postgres user=postgres" -c "GRANT CREATE ON DATABASE postgres TO cadastro_admin" \
    >/dev/null || fail "no rights for the register"
  "$TOOL" --server "$ADMIN" init >/dev/null || fail "init failed"
}

# The owner's statement $1 on the register, its answer unaligned.
sql() { psql -X -q -A -t "$ADMIN" -c "$1"; }

# How many current clients are named $1.
named() { sql "SELECT count(*) FROM cadastro.rows r WHERE r.nome = '$1' AND NOT EXISTS
               (SELECT 1 FROM cadastro.change_log l WHERE l.replaced = r.id OR (l.kind = 3 AND l.row_id = r.id))"; }

# import_clients LINES...: the clients (each "Nome,Emdereco,Cidade") imported
# by the owner, as an office's spreadsheet of them would be.
import_clients() {
  { printf 'Nome,Emdereco,Cidade\r\n'; printf '%s\r\n' "$@"; } >"$WORK/clientes.csv"
  "$TOOL" --server "$ADMIN" import "$WORK/clientes.csv" >/dev/null || fail "import failed"
}

# start_proxy MODE TARGET: the network proxy ($PROXY_EXE) in MODE before the
# server at TARGET, stopped at the end; sets PROXY_PID and PROXY_PORT.
start_proxy() {
  "$PROXY_EXE" "$1" "$2" >"$WORK/proxy.port" &
  PROXY_PID=$!
  PIDS+=("$PROXY_PID")
  for _ in $(seq 200); do [ -s "$WORK/proxy.port" ] && break; sleep 0.05; done
  [ -s "$WORK/proxy.port" ] || fail "the proxy did not start"
  PROXY_PORT=$(cat "$WORK/proxy.port")
}

# A desk reaching the server on its Unix socket through a proxy that cuts
# its connections and refuses new ones on cut_way, and lets them through
# again on open_way: DESK its connection string, and
# start_window to start its window (APP_PID) on the screen.
start_cutting_desk() {
  start_proxy cut "$PG/s"
  DESK="host=127.0.0.1 port=$PROXY_PORT dbname=postgres user=desk_ana"
  prepare_folder
  start_screen
}
cut_way() { kill -USR1 "$PROXY_PID"; }
open_way() { kill -USR2 "$PROXY_PID"; }
start_window() {
  (cd "$WORK/run" && XDG_STATE_HOME="$STATE" exec "$EXE" --server "$DESK" >"$WORK/stdout" 2>"$WORK/stderr") &
  APP_PID=$!
  PIDS+=("$APP_PID")
  wait_window
}

# start_desk NAME USER: a window on the server's Unix socket as that
# database user; sets PID_NAME and WID_NAME. at NAME activates it.
start_desk() {
  (cd "$WORK/run" && XDG_STATE_HOME="$STATE" exec "$EXE" --server "host=$PG/s dbname=postgres user=$2" \
    >"$WORK/$1.out" 2>"$WORK/$1.err") &
  local pid=$!
  PIDS+=("$pid")
  local wid
  wid=$(find_window 20 --all --pid "$pid" --name "$TITLE")
  [ -n "$wid" ] || { cat "$WORK/$1.out"; fail "desk $1 did not appear"; }
  printf -v "PID_$1" %s "$pid"
  printf -v "WID_$1" %s "$wid"
}
at() { local wid="WID_$1"; activate "${!wid}"; }
