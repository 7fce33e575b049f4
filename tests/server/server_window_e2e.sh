#!/usr/bin/env bash
# The window on a register on a private PostgreSQL server, as desks use it:
# two windows as two desks, each posting and each seeing the other's rows
# arrive by themselves; the server stopped during a post (kept on the desk,
# told once, sent by itself when it is back) and during a close (one close:
# the row kept in the user's outbox for the user's eyes only, the report
# naming the send command that sends it); and a start with the server gone
# (the console report, the error box, status 1).
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/e2e_server.sh"
for tool in psql xclip; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit $SKIP; }
done

start_register start
prepare_folder
printf 'Nome,Emdereco,Cidade\r\nAna Souza,"Rua 1; --",Rio\r\nBia Lima,"O'"'"'Hara \\\\ 2",Natal\r\n' >"$WORK/clientes.csv"
"$TOOL" --server "$ADMIN" import "$WORK/clientes.csv" >/dev/null || fail "import failed"
start_screen

# box NAME: answers the error box of that desk, after saving its text in
# $WORK/NAME.box.
box() {
  local pid="PID_$1" w
  w=$(find_window 20 --all --pid "${!pid}" --name '^Cadastro$')
  [ -n "$w" ] || fail "desk $1 shows no error box"
  box_text "$w" >"$WORK/$1.box"
  xdotool key Return
  sleep 0.3
}
ended() {
  local pid="PID_$1" status=0
  for _ in $(seq 200); do kill -0 "${!pid}" 2>/dev/null || break; sleep 0.05; done
  kill -0 "${!pid}" 2>/dev/null && fail "desk $1 did not end"
  wait "${!pid}" || status=$?
  [ "$status" -eq "$2" ] || { cat "$WORK/$1.out"; fail "desk $1 ended with status $status, not $2"; }
}
# The newest log entry as "kind user name".
newest() { sql "SELECT l.kind || ' ' || l.made_by || ' ' || COALESCE(r.nome, '') FROM cadastro.change_log l
                LEFT JOIN cadastro.rows r ON r.id = l.row_id ORDER BY l.seq DESC LIMIT 1"; }

start_desk A desk_ana
start_desk B desk_bia
# Side by side, so that each window's grid can be seen while the other one
# has the focus: the screen keeps no pixels of a covered window.
xdotool windowmove --sync "$WID_A" 0 0
xdotool windowmove --sync "$WID_B" 0 384

# A desk's post is on the server once the grid shows it posted.
at A
shown_b=$(settled_pixels "$WID_B") || fail "B's window kept changing"
post_new_row "Caio Novo"
[ "$(newest)" = "1 desk_ana Caio Novo" ] || fail "A's new client is not on the server: $(newest)"
# The post opened an empty row, which Escape gives up: a table in insert
# takes in no other desk's rows until it leaves it.
keys Escape

# It arrives at the other desk by itself, which B's grid shows: B, browsing,
# then changes the last row, which is A's client only if it arrived.
wait_pixels_change "$WID_B" "$shown_b"
at B
shown_a=$(settled_pixels "$WID_A") || fail "A's window kept changing"
keys ctrl+End
text "Caio Dois"
keys Up
[ "$(newest)" = "2 desk_bia Caio Dois" ] || fail "B did not change A's client: $(newest)"
[ "$(sql "SELECT r.nome FROM cadastro.change_log l JOIN cadastro.rows r ON r.id = l.replaced
          ORDER BY l.seq DESC LIMIT 1")" = "Caio Novo" ] || fail "B's change did not replace A's client"

# And back: B's change reaches A, whose edit of that client lands on it.
wait_pixels_change "$WID_A" "$shown_a"
at A
keys ctrl+End
text "Caio Tres"
keys Up
[ "$(sql "SELECT r.nome FROM cadastro.change_log l JOIN cadastro.rows r ON r.id = l.replaced
          ORDER BY l.seq DESC LIMIT 1")" = "Caio Dois" ] || fail "A's change did not land on B's version"

# The server stopped during a post: the change is kept on the desk, the
# grid shows it done, the box says so once; the server back, it is sent by
# itself, once.
bash "$SERVER_SCRIPT" halt "$PG"
at A
keys ctrl+Home
text "Ana Paula"
keys Up
box A
grep -q "kept on this desk" "$WORK/A.out" && fail "the notice went to the console"
bash "$SERVER_SCRIPT" resume "$PG"
for _ in $(seq 200); do [ "$(newest 2>/dev/null)" = "2 desk_ana Ana Paula" ] && break; sleep 0.05; done
[ "$(newest)" = "2 desk_ana Ana Paula" ] || fail "the kept post was not sent by itself: $(newest)"
[ "$(sql "SELECT count(*) FROM cadastro.rows WHERE nome = 'Ana Paula'")" = 1 ] || fail "the kept post was sent twice"

# The server stopped during a close: one close ends the window at once, the
# row posted into the outbox in the user's state folder, readable by the
# user only, and the report names the command that sends it.
bash "$SERVER_SCRIPT" halt "$PG"
at A
keys Insert
text "Nunca Enviado"
at A
xdotool key alt+F4
box A
ended A 1
grep -qE '^Exception ESavedAside in module cadastro at [0-9A-F]{8}\.$' "$WORK/A.out" || fail "no report of the outbox"
kept=$(sed -n 2p "$WORK/A.out" | grep -oE "$STATE/cadastro/outbox-[0-9a-f-]+-desk_ana" | head -n1) ||
  { cat "$WORK/A.out"; fail "the report names no outbox in the state folder"; }
[ -f "$kept" ] || fail "no $kept"
[ "$(stat -c %a "$kept")" = 600 ] || fail "$kept is readable by others: mode $(stat -c %a "$kept")"
grep -q "Nunca Enviado" "$kept" || fail "$kept lacks the kept row"
grep -qF "cadastro-tool --server 'host=$PG/s dbname=postgres user=desk_ana' send" "$WORK/A.out" ||
  fail "the report gives no send command"
bash "$SERVER_SCRIPT" resume "$PG"
(cd "$WORK/run" && XDG_STATE_HOME="$STATE" "$TOOL" --server "host=$PG/s dbname=postgres user=desk_ana" send) >/dev/null ||
  fail "the outbox was not sent"
[ "$(newest)" = "1 desk_ana Nunca Enviado" ] || fail "the kept row is not on the server: $(newest)"
[ ! -e "$kept" ] || fail "the outbox is still there once sent"

# B, browsing all along, closes as always: nothing to write, status 0.
at B
xdotool key alt+F4
ended B 0
[ ! -s "$WORK/B.out" ] || { cat "$WORK/B.out"; fail "desk B printed something"; }
[ -z "$(ls -A "$WORK/run")" ] || fail "a desk on the server wrote into its folder: $(ls -A "$WORK/run")"

# At a Brazilian desk the window's words about its outbox are Portuguese:
# the notice that changes are kept, the close that names the outbox and the
# send command, and at the next start a kept change held back because
# another desk changed the same cell meanwhile.
if locale -a 2>/dev/null | grep -qix 'pt_BR\.utf-\?8'; then
  LC_ALL=pt_BR.UTF-8 start_desk P desk_ana
  bash "$SERVER_SCRIPT" halt "$PG"
  at P
  keys ctrl+Home
  text "Ana Retida"
  keys Up
  box P
  grep -q "^O servidor está inalcançável, ou este posto tem alterações que ainda não enviou: .* ficam guardadas neste posto, em $STATE/cadastro/outbox-" \
    "$WORK/P.box" || { cat "$WORK/P.box"; fail "the notice of the kept change is not in Portuguese"; }
  at P
  xdotool key alt+F4
  box P
  ended P 1
  sed -n 2p "$WORK/P.out" | grep -qF "As alterações que o servidor ainda não recebeu estão guardadas neste posto, em $STATE/cadastro/outbox-" ||
    { cat "$WORK/P.out"; fail "the close does not name the outbox in Portuguese"; }
  grep -qF "ou agora com: cadastro-tool --server 'host=$PG/s dbname=postgres user=desk_ana' send" "$WORK/P.out" ||
    { cat "$WORK/P.out"; fail "the close gives no send command in Portuguese"; }
  bash "$SERVER_SCRIPT" resume "$PG"
  start_desk Q desk_bia
  at Q
  keys ctrl+Home
  text "Ana Outra"
  keys Up
  [ "$(newest)" = "2 desk_bia Ana Outra" ] || fail "B's change of the kept client is not on the server: $(newest)"
  xdotool key alt+F4
  ended Q 0
  LC_ALL=pt_BR.UTF-8 start_desk P desk_ana
  w=$(find_window 20 --all --pid "$PID_P" --name '^Cadastro$')
  [ -n "$w" ] || fail "desk P shows no box of the held-back change"
  box_text "$w" all | grep -qF ", Nome: o servidor tem \"Ana Outra\", este posto \"Ana Retida\"" ||
    { box_text "$w" all; fail "the held-back change is not named in Portuguese"; }
  box P
  grep -q "^Outro posto alterou estes clientes depois que as alterações guardadas deste posto foram feitas" "$WORK/P.box" ||
    { cat "$WORK/P.box"; fail "the held-back notice is not in Portuguese"; }
  [ "$(sql "SELECT count(*) FROM cadastro.rows WHERE nome = 'Ana Retida'")" = 0 ] ||
    fail "the kept change was written over the newer one"
  at P
  xdotool key alt+F4
  box P
  ended P 1
  XDG_STATE_HOME="$STATE" "$TOOL" --server "host=$PG/s dbname=postgres user=desk_ana" send --drop >/dev/null ||
    fail "the held change was not dropped"
fi

# A start with the server gone.
bash "$SERVER_SCRIPT" halt "$PG"
(cd "$WORK/run" && exec "$EXE" --server "host=$PG/s dbname=postgres user=desk_ana" >"$WORK/C.out" 2>"$WORK/C.err") &
PID_C=$!
PIDS+=("$PID_C")
box C
ended C 1
grep -qE '^Exception EServerUnreachable in module cadastro at [0-9A-F]{8}\.$' "$WORK/C.out" || fail "no console report"
sed -n 2p "$WORK/C.out" | grep -q '^The server cannot be reached: ' || fail "the report does not say the server cannot be reached"
echo "PASS"
