#!/usr/bin/env bash
# cadastro-tool erases a client while a window has the register open; the
# window has changed another client and the erased one, and is closed after
# the erase. The erase warns of the window; the window's save merges (no side
# file, which would carry the erased texts again); the erased versions stay
# erased in every byte of the folder, the other client's change is kept, and
# the window's own change to the erased client comes back as a new client.
source "$(dirname "$0")/lib.sh"
TOOL="$(dirname "$EXE")/cadastro-tool"
[ -x "$TOOL" ] || fail "$TOOL is not built"
start_screen
prepare_folder
tool() { (cd "$WORK/run" && "$TOOL" "$@"); }

# Sigrid added, then moved (row 2 replaces row 0); Bia added between.
cat >"$WORK/run/cadastro.xml" <<'XML'
<?xml version="1.0" encoding="US-ASCII"?>
<table version="1">
<columns>
<column name="Nome" type="string" width="20" attributes="unnamed"/>
<column name="Emdereco" type="string" width="20" attributes="unnamed"/>
<column name="Cidade" type="string" width="20" attributes="unnamed"/>
</columns>
<params/>
<rows count="3">
<row status="9" c0="Sigrid Sigilo" c1="Rua Oculta 1" c2="Xiririca"/>
<row status="1" c0="Bia Aberta" c1="Rua B" c2="Belem"/>
<row status="3" c0="Sigrid Sigilo" c1="Rua Oculta 2" c2="Xiririca"/>
</rows>
<log count="3">
<insert row="0"/>
<insert row="1"/>
<modify row="2" replaced="0"/>
</log>
</table>
XML

start_app
wait_window
# Sigrid's address, posted by moving down to Bia; then Bia's, posted by
# moving back up.
keys Right
text "Rua Nova"
keys Down
text "Rua Bia 2"
keys Up

tool erase sigrid --yes >"$WORK/erase.out" 2>"$WORK/erase.err" || fail "the erase failed: $(cat "$WORK/erase.err")"
grep -qE "^[0-9-]{10} [0-9:]{8} [-+][0-9]{4} erased 2 versions of client 1 from $WORK/run/cadastro.xml\$" \
  "$WORK/erase.out" || fail "the record line is: $(cat "$WORK/erase.out")"
grep -qF "a Cadastro window (process $APP_PID) may have cadastro.xml open" "$WORK/erase.err" || fail "no warning of the open window: $(cat "$WORK/erase.err")"
grep -q 'Oculta' "$WORK/run/cadastro.xml" && fail "the erase left the texts in the register"

activate "$WID"
close_window
wait_exit
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
[ ! -s "$WORK/stdout" ] || fail "the window printed something"
[ "$(ls -A "$WORK/run")" = "cadastro.xml" ] || fail "the folder holds more than the register: $(ls -A "$WORK/run")"
grep -q 'Oculta' "$WORK/run/cadastro.xml" && fail "the window's save brought erased texts back"

history=$(tool history) || fail "history failed"
expected='(erased)
  #1  added    (erased)
  #3  changed  (erased)
  #4  deleted  (erased)

Bia Aberta
  #2  added    Bia Aberta | Rua B | Belem
  #6  changed  Bia Aberta | Rua Bia 2 | Belem

Sigrid Sigilo
  #5  added    Sigrid Sigilo | Rua Nova | Xiririca'
[ "$history" = "$expected" ] || { printf '%s\n' "$history"; fail "unexpected history"; }
echo "PASS"
