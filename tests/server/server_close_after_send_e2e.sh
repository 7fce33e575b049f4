#!/usr/bin/env bash
# A window closed with Alt+F4 at once on the send of its kept changes ends
# within seconds, every change on the server once. The change is made as a
# user makes it (Insert, the name, Down, which leaves an empty new row in
# edit below it) while the way to the server is cut; the way open again,
# the outbox is to go by itself, and the close follows with no key in
# between.
source "$(dirname "$0")/../e2e/lib.sh"
PROXY_EXE=${2:?usage: $0 path/to/cadastro path/to/network_proxy}
SERVER_SCRIPT="$(dirname "$0")/private_server.sh"
TOOL="$(dirname "$EXE")/cadastro-tool"
[ -x "$TOOL" ] || fail "$TOOL is not built"
command -v psql >/dev/null || { echo "SKIP: psql is not installed"; exit $SKIP; }

PG="$WORK/pg"
PIDS=()
trap 'for p in "${PIDS[@]+"${PIDS[@]}"}"; do kill -KILL "$p" 2>/dev/null || true; done
      bash "$SERVER_SCRIPT" stop "$PG" >/dev/null 2>&1 || true; cleanup' EXIT
bash "$SERVER_SCRIPT" start "$PG" || fail "the private server did not start"
sql() { psql -X -q -A -t -h "$PG/s" -U cadastro_admin -d postgres -c "$1"; }
psql -X -q -h "$PG/s" -U postgres -d postgres -c "GRANT CREATE ON DATABASE postgres TO cadastro_admin" ||
  fail "no rights for the register"
"$TOOL" --server "host=$PG/s dbname=postgres user=cadastro_admin" init >/dev/null || fail "init failed"
printf 'Nome,Emdereco,Cidade\r\nAna Souza,Rua 1,Rio\r\n' >"$WORK/clientes.csv"
"$TOOL" --server "host=$PG/s dbname=postgres user=cadastro_admin" import "$WORK/clientes.csv" >/dev/null ||
  fail "import failed"

"$PROXY_EXE" cut "$PG/s" >"$WORK/proxy.port" &
PROXY_PID=$!
PIDS+=("$PROXY_PID")
for _ in $(seq 200); do [ -s "$WORK/proxy.port" ] && break; sleep 0.05; done
[ -s "$WORK/proxy.port" ] || fail "the proxy did not start"
cut_way() { kill -USR1 "$PROXY_PID"; }
open_way() { kill -USR2 "$PROXY_PID"; }
DESK="host=127.0.0.1 port=$(cat "$WORK/proxy.port") dbname=postgres user=desk_ana"
STATE="$WORK/state"

prepare_folder
start_screen
start_window() {
  (cd "$WORK/run" && XDG_STATE_HOME="$STATE" exec "$EXE" --server "$DESK" >"$WORK/stdout" 2>"$WORK/stderr") &
  APP_PID=$!
  PIDS+=("$APP_PID")
  wait_window
}
# How many current clients are named $1.
named() { sql "SELECT count(*) FROM cadastro.rows r WHERE r.nome = '$1' AND NOT EXISTS
               (SELECT 1 FROM cadastro.change_log l WHERE l.replaced = r.id OR (l.kind = 3 AND l.row_id = r.id))"; }

start_window
cut_way
post_new_row "Fechado"
w=$(timeout 20 xdotool search --all --sync --onlyvisible --pid "$APP_PID" --name '^Cadastro$' 2>/dev/null |
  head -n1) || true
[ -n "$w" ] || fail "no notice of the kept change"
activate "$w"
xdotool key Return
activate "$WID"
open_way
for _ in $(seq 400); do [ "$(named 'Fechado')" = 1 ] && break; sleep 0.05; done
[ "$(named 'Fechado')" = 1 ] || fail "the kept change was not sent by itself once the way opened"
xdotool key alt+F4
deadline=$((SECONDS + 10))
while kill -0 "$APP_PID" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
kill -0 "$APP_PID" 2>/dev/null && { describe_program; fail "the window closed at once on its send did not end"; }
wait_exit
[ "$STATUS" -eq 0 ] || { cat "$WORK/stdout"; fail "the window ended with status $STATUS"; }
[ "$(named 'Fechado')" = 1 ] || fail "'Fechado' is on the server $(named 'Fechado') times"
echo "PASS"
