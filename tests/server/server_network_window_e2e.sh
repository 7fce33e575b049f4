#!/usr/bin/env bash
# The window on a server that stops answering, through a proxy that keeps
# the connection open and forwards nothing: while its post waits the window
# paints (a window laid over it and taken away leaves the register drawn
# again) and can be closed (the close is carried out once the call has
# ended); the post is reported in the error box within 15 s, and sent once
# when the way is open again. And the window's messages about its server in
# the desk's language.
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/e2e_server.sh"
PROXY_EXE=${2:?usage: $0 path/to/cadastro path/to/network_proxy}
for tool in psql openssl import compare xmessage; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit $SKIP; }
done

start_register start-tcp
import_clients 'Ana Souza,Rua 1,Rio' 'Bia Lima,Rua 2,Natal'
start_proxy stall "$(cat "$PG/port")"
stall() { kill -USR1 "$PROXY_PID"; }
forward() { kill -USR2 "$PROXY_PID"; }
DESK="host=localhost hostaddr=127.0.0.1 port=$PROXY_PORT dbname=postgres sslmode=verify-full"
DESK="$DESK sslrootcert=$PG/ca.crt user=desk_ana"

prepare_folder
start_screen
(cd "$WORK/run" && XDG_STATE_HOME="$STATE" exec "$EXE" --server "$DESK" >"$WORK/A.out" 2>"$WORK/A.err") &
APP_PID=$!
PIDS+=("$APP_PID")
wait_window

# The window's area of the screen, as shot from the root window.
shot() {
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
}

# A window to lay over the register's while its post waits, made now and
# hidden, so that laying it over and taking it away takes no time then.
eval "$(xdotool getwindowgeometry --shell "$WID")"
LC_ALL=C xmessage -geometry "${WIDTH}x${HEIGHT}+${X}+${Y}" -name cover "cover" &
PIDS+=("$!")
COVER=$(find_window 20 --classname cover)
[ -n "$COVER" ] || fail "the covering window did not appear"
xdotool windowunmap --sync "$COVER"
activate "$WID"

# A post while the server answers nothing.
stall
keys ctrl+Home
text "Ana Parada"
shot "$WORK/before.png"
started=$SECONDS
keys Up
xdotool windowmap --sync "$COVER"
xdotool windowunmap --sync "$COVER"
sleep 0.5
shot "$WORK/after.png"
differing=$(compare -metric AE -fuzz 10% "$WORK/before.png" "$WORK/after.png" null: 2>&1 || true)
[ "${differing%% *}" -lt $((WIDTH * HEIGHT / 100)) ] ||
  fail "the window was not painted while its post waited ($differing pixels differ)"
w=$(find_window 20 --all --pid "$APP_PID" --name '^Cadastro$')
[ -n "$w" ] || fail "no error box for the post"
[ $((SECONDS - started)) -le 15 ] || fail "the error box came $((SECONDS - started)) s after the post"
echo "the post was reported after $((SECONDS - started)) s"
# Its answer lost, the post may have been taken: it is kept, never shown as
# failed, in the outbox with the identity it was sent under.
box_text "$w" | grep -q "^The server cannot be reached, or this desk has changes it has not sent yet: .* kept on this desk" ||
  { box_text "$w"; fail "the post that waited is not told as kept"; }
xdotool key Return
kept=("$STATE"/cadastro/outbox-*-desk_ana)
grep -qE $'^M\t[^\t]+\t.*Ana Parada' "${kept[0]}" ||
  { cat "${kept[0]}"; fail "the outbox does not keep the post with its identity"; }
[ "$(named 'Ana Parada')" = 0 ] || fail "the post that waited is on the server"

# The way open again: the kept post goes by itself, under its identity, once.
forward
for _ in $(seq 200); do [ "$(named 'Ana Parada')" = 1 ] && break; sleep 0.05; done
[ "$(named 'Ana Parada')" = 1 ] || fail "the kept post is not on the server once"
[ ! -e "${kept[0]}" ] || fail "the outbox is still there once its post was taken"
activate "$WID"
keys Up

# A close while a post waits: carried out once the post has gone.
stall
keys ctrl+End
text "Bia Fechada"
keys Up
sleep 0.5
xdotool key alt+F4
sleep 1
kill -0 "$APP_PID" 2>/dev/null || fail "the window ended in the middle of its post"
forward
wait_exit
[ "$STATUS" -eq 0 ] || { cat "$WORK/A.out"; fail "the window ended with status $STATUS"; }
[ "$(named 'Bia Fechada')" = 1 ] || fail "the post made before the close is not on the server once"
[ ! -s "$WORK/A.out" ] || { cat "$WORK/A.out"; fail "the window printed something"; }

# A mistyped database, at a Brazilian desk: the box and the terminal say so
# in Portuguese (the window's texts from its definition stay as they are).
if locale -a 2>/dev/null | grep -qix 'pt_BR\.utf-\?8'; then
  (cd "$WORK/run" && LC_ALL=pt_BR.UTF-8 exec "$EXE" --server "$SOCKET dbname=escritorio user=desk_ana" \
    >"$WORK/C.out" 2>"$WORK/C.err") &
  APP_PID=$!
  PIDS+=("$APP_PID")
  w=$(find_window 20 --all --pid "$APP_PID" --name '^Cadastro$')
  [ -n "$w" ] || fail "no error box for the mistyped database"
  activate "$w"
  xdotool key Return
  wait_exit
  [ "$STATUS" -eq 1 ] || fail "the window ended with status $STATUS, not 1"
  sed -n 2p "$WORK/C.out" | grep -q '^O servidor não tem banco de dados com esse nome: confira o dbname' ||
    { cat "$WORK/C.out"; fail "the report is not in Portuguese"; }
  grep -q 'A libpq disse: .*database "escritorio" does not exist' "$WORK/C.out" ||
    { cat "$WORK/C.out"; fail "the report does not quote libpq"; }
fi
echo "PASS"
