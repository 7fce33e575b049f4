#!/usr/bin/env bash
# A journal that the start sets aside is told in the message box as well as
# on standard error, with the same words, so that a user who started the
# program from the menu learns of it; once the box is answered the window
# works as ever and the register is left as it was. The box's text is read
# as a user copies it: selected with the mouse.
source "$(dirname "$0")/lib.sh"
command -v xclip >/dev/null 2>&1 || { echo "SKIP: xclip is not installed"; exit "$SKIP"; }
TOOL="$(dirname "$EXE")/cadastro-tool"
[ -x "$TOOL" ] || fail "$TOOL is not built"
start_screen
prepare_folder
FILE="$WORK/run/cadastro.xml"
printf 'Nome,Emdereco,Cidade\r\nAna Antiga,"Rua A, 1",Lima\r\n' >"$WORK/run/base.csv"
(cd "$WORK/run" && "$TOOL" import base.csv >/dev/null) || fail "the import failed"
cp "$FILE" "$WORK/register-before"
# Ours (mode 0600, one name), but no journal of a save.
printf 'not the journal of a save\n' >"$WORK/run/.cadastro.xml.journal"
chmod 0600 "$WORK/run/.cadastro.xml.journal"

start_app
box=$(find_window 20 --all --pid "$APP_PID" --name '^Cadastro$')
[ -n "$box" ] || fail "no message box appeared"
notice=$(grep -F '.cadastro.xml.journal' "$WORK/stderr") || true
[[ "$notice" == ".cadastro.xml.journal is not applied to cadastro.xml "*"it is set aside as "* ]] ||
  fail "standard error does not tell of the journal set aside"
copied=$(box_text "$box")
# The same words (the notice ends with its full stop already).
[ "$copied" = "$notice" ] || fail "the box says: $copied"
xdotool key Return

wait_window
close_window
wait_exit
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
cmp -s "$FILE" "$WORK/register-before" || fail "the register was changed"
aside=("$WORK"/run/.cadastro.xml.journal-*)
[ -f "${aside[0]}" ] || fail "the journal was not set aside: $(ls -A "$WORK/run")"
[ "$(cat "${aside[0]}")" = "not the journal of a save" ] || fail "the journal set aside lost its bytes"
echo "PASS"
