# Sourced by the window tests on a server, after tests/e2e/lib.sh: the run's
# own private server in $WORK/pg, stopped at the end together with every
# process listed in PIDS, and start_register to start it and make the
# register on it as its owner.
SERVER_SCRIPT="$(dirname "${BASH_SOURCE[0]}")/private_server.sh"
TOOL="$(dirname "$EXE")/cadastro-tool"
[ -x "$TOOL" ] || fail "$TOOL is not built"

PG="$WORK/pg"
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
