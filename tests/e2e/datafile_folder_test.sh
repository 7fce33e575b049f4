#!/usr/bin/env bash
# A folder named cadastro.xml: the table opens from the initial data, and after
# a change the normal end cannot create the file: the console error report,
# exit status 1, the folder left alone.
source "$(dirname "$0")/lib.sh"
start_screen
prepare_folder
mkdir "$WORK/run/cadastro.xml"
start_app
wait_window
post_new_row "Zeca Novo"
close_window
wait_exit
[ "$STATUS" -eq 1 ] || fail "exit status $STATUS"
grep -qE '^Exception EFCreateError in module cadastro at [0-9A-F]{8}\.$' "$WORK/stdout" || fail "bad first line"
[ "$(sed -n 2p "$WORK/stdout")" = $'Cannot create file cadastro.xml.\r' ] || fail "bad message"
[ "$(wc -l <"$WORK/stdout")" -eq 2 ] || fail "more than the report"
[ -d "$WORK/run/cadastro.xml" ] && [ -z "$(ls -A "$WORK/run/cadastro.xml")" ] || fail "the folder was touched"
echo "PASS"
