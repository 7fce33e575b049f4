#!/usr/bin/env bash
# Two desk windows open on a private PostgreSQL server while the register's
# owner erases a client with cadastro-tool: desk A, browsing, drops the
# client by itself (its next change lands on the row that is last now);
# desk B, changing that very client, is told at its post, and nothing of its
# change reaches the server.
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/e2e_server.sh"
command -v psql >/dev/null || { echo "SKIP: psql is not installed"; exit $SKIP; }

start_register start
super() { psql -X -q -A -t -h "$PG/s" -U postgres -d postgres -c "$1"; }
prepare_folder
printf 'Nome,Emdereco,Cidade\r\nAna Souza,Rua 1,Rio\r\nBia Lima,Rua 2,Natal\r\nSigrid Sigilo,Rua Oculta,Xiririca\r\n' \
  >"$WORK/clientes.csv"
"$TOOL" --server "$ADMIN" import "$WORK/clientes.csv" >/dev/null || fail "import failed"
start_screen

newest() { super "SELECT l.kind || ' ' || l.made_by || ' ' || COALESCE(r.nome, '') FROM cadastro.change_log l
                  LEFT JOIN cadastro.rows r ON r.id = l.row_id ORDER BY l.seq DESC LIMIT 1"; }

start_desk A desk_ana
start_desk B desk_bia

# B starts changing the client that is about to be erased.
at B
keys ctrl+End
text "Sigrid Outra"

"$TOOL" --server "$ADMIN" erase sigrid --yes >"$WORK/erase.out" 2>"$WORK/erase.err" ||
  { cat "$WORK/erase.err"; fail "the erasure failed"; }
grep -q "erased 1 version of client 3 from database postgres" "$WORK/erase.out" || fail "no record line: $(cat "$WORK/erase.out")"

# A takes the erasure in by itself: its copy is blanked once it has read
# the erased versions, its last query then.
for _ in $(seq 400); do
  [ "$(super "SELECT count(*) FROM pg_stat_activity WHERE usename = 'desk_ana' AND state = 'idle'
              AND query LIKE 'SELECT row_id FROM cadastro.erased_rows%'")" -gt 0 ] && break
  sleep 0.05
done
at A
keys ctrl+End
text "Bia Nova"
keys Up
[ "$(newest)" = "2 desk_ana Bia Nova" ] || fail "A's change did not land on the row last after the erasure: $(newest)"

# B posts its change: refused, told in the error box, nothing sent.
at B
keys Up
w=$(find_window 20 --all --pid "$PID_B" --name '^Cadastro$')
[ -n "$w" ] || fail "desk B was not told at its post"
activate "$w"
xdotool key Return
sleep 0.3
[ "$(super "SELECT count(*) FROM cadastro.change_log WHERE made_by = 'desk_bia'")" = 0 ] ||
  fail "B's change of the erased client reached the server"
[ "$(super "SELECT count(*) FROM cadastro.rows WHERE nome LIKE 'Sigrid%'")" = 0 ] || fail "the erased texts are on the server"
echo "PASS"
