#!/usr/bin/env bash
# A window closed with Alt+F4 at once on the send of its kept changes ends
# within seconds, every change on the server once. The change is made as a
# user makes it (Insert, the name, Down, which leaves an empty new row in
# edit below it) while the way to the server is cut; the way open again,
# the outbox is to go by itself, and the close follows with no key in
# between.
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/e2e_server.sh"
PROXY_EXE=${2:?usage: $0 path/to/cadastro path/to/network_proxy}
command -v psql >/dev/null || { echo "SKIP: psql is not installed"; exit $SKIP; }

start_register start
import_clients 'Ana Souza,Rua 1,Rio'
start_cutting_desk

start_window
cut_way
post_new_row "Fechado"
w=$(find_window 20 --all --pid "$APP_PID" --name '^Cadastro$')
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
