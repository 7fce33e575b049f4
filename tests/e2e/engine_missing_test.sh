#!/usr/bin/env bash
# The executable alone, without the engine library beside it or in ../lib:
# the console error report and exit status 1, and no window.
source "$(dirname "$0")/lib.sh"
start_screen
prepare_folder
mkdir -p "$WORK/alone/bin"
cp "$EXE" "$WORK/alone/bin/cadastro"
EXE="$WORK/alone/bin/cadastro"
start_app
seen=
while kill -0 "$APP_PID" 2>/dev/null; do
  xdotool search --name "$TITLE" >/dev/null 2>&1 && seen=yes
  sleep 0.05
done
wait_exit
[ "$STATUS" -eq 1 ] || fail "exit status $STATUS"
[ -z "$seen" ] || fail "a window was created"
expected=$'Exception EDatabaseError in module cadastro at ????????.\nError loading libdsengine.so.\r'
# shellcheck disable=SC2053
[[ "$(cat "$WORK/stdout")" == $expected ]] || fail "unexpected report"
grep -qE '^Exception EDatabaseError in module cadastro at [0-9A-F]{8}\.$' "$WORK/stdout" || fail "bad address"
echo "PASS"
