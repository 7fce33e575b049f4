#!/usr/bin/env bash
# Ending the program with a signal while work is unfinished. SIGTERM and
# SIGHUP run the normal shutdown: the status is 0, posted changes are written,
# and so is a row still in insert or edit, posted first as moving to another
# row would post it; an open delete confirmation deletes nothing. SIGINT ends the program at once and
# leaves an existing data file exactly as it was.
# Usage: ending_process_test.sh path/to/cadastro path/to/table_driver
source "$(dirname "$0")/../e2e/lib.sh"
DRIVER=${2:?usage: $0 path/to/cadastro path/to/table_driver}
start_screen

# The data file of an earlier run: the sample rows and "Base", dated 2001.
fresh_folder() {
  rm -rf "$WORK/run"
  prepare_folder
  "$DRIVER" "$WORK/run/cadastro.xml" append Base >/dev/null || fail "the driver cannot write a data file"
  touch -d '2001-01-01 00:00:00 UTC' "$WORK/run/cadastro.xml"
  read_names
  BEFORE=$NAMES
}
# Sets NAMES to the names of the rows in the data file, sorted.
read_names() {
  NAMES=$("$DRIVER" "$WORK/run/cadastro.xml" names) || fail "the data file does not open: $NAMES"
  NAMES=$(printf '%s\n' "$NAMES" | sort)
}
expect_names() {
  local want
  want=$(printf '%s\n%s\n' "$BEFORE" "$1" | sort)
  read_names
  [ "$NAMES" = "$want" ] || fail "$2: the file holds the rows
$NAMES
instead of
$want"
}
start() {
  # A background job of a script ignores SIGINT; a program started from a
  # terminal keeps the default, which is what Ctrl+C meets.
  start_app env --default-signal=INT
  wait_window
}

# SIGTERM, twice, with a row posted and the next one typed in but not posted.
fresh_folder
start
post_new_row "Posta"
keys Insert
text "Pendente"
keys Tab
text "Rua Pendente"
kill -s TERM "$APP_PID"
kill -s TERM "$APP_PID" 2>/dev/null || true
wait_exit
[ "$STATUS" -eq 0 ] || fail "SIGTERM with a row in insert: exit status $STATUS"
expect_names "Posta
Pendente" "SIGTERM with a row in insert"
grep -q "Rua Pendente" "$WORK/run/cadastro.xml" || fail "SIGTERM: the pending cell text was not written"

# SIGHUP with a posted row and another row being edited.
fresh_folder
start
post_new_row "Posta"
keys Up
text "Mudado"
keys Tab
kill -s HUP "$APP_PID"
wait_exit
[ "$STATUS" -eq 0 ] || fail "SIGHUP with a row in edit: exit status $STATUS"
grep -q Mudado "$WORK/run/cadastro.xml" || fail "SIGHUP: the edit in progress was not written"

# SIGTERM while the delete confirmation is open: nothing is deleted, the
# posted row is written.
fresh_folder
start
post_new_row "Posta"
keys ctrl+Delete
timeout 10 xdotool search --sync --onlyvisible --name '^Confirm$' >/dev/null 2>&1 ||
  fail "the delete confirmation did not open"
kill -s TERM "$APP_PID"
wait_exit
[ "$STATUS" -eq 0 ] || fail "SIGTERM during the delete confirmation: exit status $STATUS"
expect_names "Posta" "SIGTERM during the delete confirmation"

# The same keys followed by Down, which posts, reach the file the same way.
fresh_folder
start
post_new_row "Posta"
keys Up
text "Mudado"
keys Tab Down
keys Insert
text "Pendente"
keys Tab
text "Rua Pendente"
keys Down
kill -s TERM "$APP_PID"
wait_exit
[ "$STATUS" -eq 0 ] || fail "SIGTERM after posting: exit status $STATUS"
grep -q Mudado "$WORK/run/cadastro.xml" || fail "the posted edit was not written"
grep -q Pendente "$WORK/run/cadastro.xml" || fail "the posted new row was not written"

# SIGINT after a posted change: the earlier file keeps its bytes and its date.
fresh_folder
sum=$(md5sum <"$WORK/run/cadastro.xml")
date=$(stat -c %Y "$WORK/run/cadastro.xml")
start
post_new_row "Posta"
kill -s INT "$APP_PID"
wait_exit
[ "$STATUS" -eq 130 ] || fail "SIGINT: exit status $STATUS, not death by the signal"
[ "$(md5sum <"$WORK/run/cadastro.xml")" = "$sum" ] || fail "SIGINT: the data file was changed"
[ "$(stat -c %Y "$WORK/run/cadastro.xml")" = "$date" ] || fail "SIGINT: the data file was written"
[ "$(ls -A "$WORK/run")" = "cadastro.xml" ] || fail "SIGINT: files were left: $(ls -A "$WORK/run")"
echo "PASS"
