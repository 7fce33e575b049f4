#!/usr/bin/env bash
# A folder named cadastro.xml: the table opens from the initial data, and after
# a change the normal end cannot create the file: the console error report,
# exit status 1, the folder left alone, and the session's register kept in the
# user's state folder, which the report names.
source "$(dirname "$0")/lib.sh"
start_screen
prepare_folder
mkdir "$WORK/run/cadastro.xml"
export XDG_STATE_HOME="$WORK/state"
start_app
wait_window
post_new_row "Zeca Novo"
close_window
wait_exit
[ "$STATUS" -eq 1 ] || fail "exit status $STATUS"
grep -qE '^Exception EFCreateError in module cadastro at [0-9A-F]{8}\.$' "$WORK/stdout" || fail "bad first line"
copy=$(sed -n 2p "$WORK/stdout" | sed -n "s|^Cannot create file cadastro.xml. This session's register is saved in \($WORK/state/cadastro/cadastro-[0-9-]*\.xml\)\.\r\$|\1|p")
[ -n "$copy" ] || fail "bad message: $(sed -n 2p "$WORK/stdout")"
grep -q "Zeca Novo" "$copy" || fail "the copy does not hold the session's register"
[ "$(wc -l <"$WORK/stdout")" -eq 2 ] || fail "more than the report"
[ -d "$WORK/run/cadastro.xml" ] && [ -z "$(ls -A "$WORK/run/cadastro.xml")" ] || fail "the folder was touched"
echo "PASS"
