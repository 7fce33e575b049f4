#!/usr/bin/env bash
# SIGTERM and SIGHUP (log-off, a closed terminal) end the program through the
# normal shutdown, so a posted change is written and the status is 0. SIGINT
# (Ctrl+C) ends it at once and writes nothing.
source "$(dirname "$0")/lib.sh"
start_screen
for signal in TERM HUP INT; do
  rm -rf "$WORK/run"
  prepare_folder
  # A program started in the background by a shell ignores SIGINT; the
  # terminal's Ctrl+C reaches a program that keeps the default.
  start_app env --default-signal=INT
  wait_window
  post_new_row "Zeca $signal"
  kill -s "$signal" "$APP_PID"
  wait_exit
  if [ "$signal" = INT ]; then
    [ "$STATUS" -eq 130 ] || fail "SIGINT: exit status $STATUS, not death by the signal"
    [ ! -e "$WORK/run/cadastro.xml" ] || fail "SIGINT: a data file was written"
  else
    [ "$STATUS" -eq 0 ] || fail "SIG$signal: exit status $STATUS"
    grep -q "Zeca $signal" "$WORK/run/cadastro.xml" 2>/dev/null || fail "SIG$signal: the change was not written"
  fi
done
echo "PASS"
