#!/usr/bin/env bash
# A new client typed but not yet posted when the window is closed with
# Alt+F4 is posted by the close and written, its cell text included.
source "$(dirname "$0")/lib.sh"
start_screen
prepare_folder
start_app
wait_window
keys Insert
text "Zeca Novo"
close_window
wait_exit
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
file="$WORK/run/cadastro.xml"
[ -f "$file" ] || fail "no data file"
grep -q "Zeca Novo" "$file" || fail "the typed row was not written"
echo "PASS"
