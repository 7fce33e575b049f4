#!/usr/bin/env bash
# A window killed with kill -9 loses nothing it kept: changes made while the
# way to the server is cut (a proxy that cuts its connections and refuses
# new ones) are kept in the outbox before the grid shows them done, so a
# window killed at any moment after that leaves them there; the way open
# again, the next window's start or cadastro-tool send puts each on the
# server exactly once.
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/e2e_server.sh"
PROXY_EXE=${2:?usage: $0 path/to/cadastro path/to/network_proxy}
command -v psql >/dev/null || { echo "SKIP: psql is not installed"; exit $SKIP; }

start_register start
import_clients 'Ana Souza,Rua 1,Rio'
start_cutting_desk

# Each run: three new clients made while the way is cut, the window killed
# at a random moment within 0.3 s of the grid showing the last one done;
# the odd runs send them at the next window's start, the even ones with
# send.
for run in 1 2 3 4; do
  start_window
  cut_way
  for k in 1 2 3; do
    shown=$(settled_pixels "$WID")
    post_new_row "Morto $run $k"
    if [ "$k" = 1 ]; then
      # The notice that changes are kept, told once per window and outage.
      w=$(find_window 20 --all --pid "$APP_PID" --name '^Cadastro$')
      [ -n "$w" ] || fail "no notice of the kept change"
      activate "$w"
      xdotool key Return
      activate "$WID"
    fi
  done
  wait_pixels_change "$WID" "$shown"
  sleep "0.$(printf '%03d' $((RANDOM % 300)))"
  kill -KILL "$APP_PID"
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=
  open_way
  if [ $((run % 2)) = 1 ]; then
    start_window
    close_window
    wait_exit
    [ "$STATUS" -eq 0 ] || { cat "$WORK/stdout"; fail "run $run: the next window ended with status $STATUS"; }
  else
    XDG_STATE_HOME="$STATE" "$TOOL" --server "$DESK" send >/dev/null || fail "run $run: send failed"
  fi
  for k in 1 2 3; do
    count=$(named "Morto $run $k")
    [ "$count" = 1 ] || fail "run $run: 'Morto $run $k' is on the server $count times"
  done
done
[ -z "$(ls -A "$STATE/cadastro" 2>/dev/null | grep outbox- | grep -v '\.lock$')" ] ||
  fail "an outbox is left once everything was sent: $(ls -A "$STATE/cadastro")"
echo "PASS"
