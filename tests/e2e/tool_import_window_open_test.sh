#!/usr/bin/env bash
# cadastro-tool imports clients while a window has the register open; the
# window then adds a client of its own and is closed. Both are kept: the
# window's save merges onto what the import saved, says nothing and ends
# with status 0, and the history shows each client added once.
source "$(dirname "$0")/lib.sh"
TOOL="$(dirname "$EXE")/cadastro-tool"
[ -x "$TOOL" ] || fail "$TOOL is not built"
start_screen
prepare_folder
FILE="$WORK/run/cadastro.xml"
tool() { (cd "$WORK/run" && "$TOOL" "$@"); }

printf 'Nome,Emdereco,Cidade\r\nAna Antiga,"Rua A, 1",Lima\r\n' >"$WORK/run/base.csv"
tool import base.csv >/dev/null || fail "the first import failed"

start_app
wait_window

printf 'Nome,Emdereco,Cidade\r\nBeatriz Rocha,"Rua do Sol, 9",Recife\r\nCarlos Pereira,Av. Atlântica 2,Natal\r\n' \
  >"$WORK/run/novos.csv"
out=$(tool import novos.csv) || fail "the import while the window is open failed"
[ "$out" = "Added 2 clients from novos.csv to cadastro.xml; it holds 3 clients now." ] ||
  fail "the import said: $out"

activate "$WID"
post_new_row "Zeca Novo"
close_window
wait_exit
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
[ ! -s "$WORK/stdout" ] || fail "the window printed something"
ls "$WORK/run" | grep -q '^cadastro-.*\.xml$' && fail "a register was saved beside the data file"

clients=$(tool export --no-bom) || fail "export failed"
expected=$(printf 'Nome,Emdereco,Cidade\r\nAna Antiga,"Rua A, 1",Lima\r\nBeatriz Rocha,"Rua do Sol, 9",Recife\r\nCarlos Pereira,Av. Atlântica 2,Natal\r\nZeca Novo,,\r')
[ "$clients" = "$expected" ] || { printf '%s\n' "$clients" | cat -A; fail "the clients are not those of both"; }
for name in Beatriz Carlos Zeca; do
  count=$(tool history "$name" | grep -c ' added ') || true
  [ "$count" -eq 1 ] || fail "$name is added $count times in the history"
done
echo "PASS"
