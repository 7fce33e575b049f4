#!/usr/bin/env bash
# How a start that cannot go on reaches the user: without a desktop, a plain
# message and exit status 1 (no abort, no core dump); with a damaged register,
# the console error report, and the error box as well when the menu's desktop
# entry started the program, but no box from a terminal.
source "$(dirname "$0")/lib.sh"
DESKTOP_ENTRY="$(dirname "$0")/../../share/applications/cadastro.desktop"
prepare_folder

# No display at all: the platform is never started.
status=0
(cd "$WORK/run" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$EXE" \
  >"$WORK/stdout" 2>"$WORK/stderr") || status=$?
[ "$status" -eq 1 ] || fail "exit status $status without a display"
[ "$(cat "$WORK/stderr")" = "Cadastro needs a graphical desktop: DISPLAY and WAYLAND_DISPLAY are unset" ] ||
  fail "unexpected message without a display"
[ ! -s "$WORK/stdout" ] || fail "something was written to standard output without a display"

start_screen
printf '<?xml version="1.0"?>\n<table version="1">\n<columns>\n' >"$WORK/run/cadastro.xml"
cp "$WORK/run/cadastro.xml" "$WORK/damaged"
report_is_written() {
  grep -qE '^Exception EDBClient in module cadastro at [0-9A-F]{8}\.$' "$WORK/stdout" ||
    fail "$1: no console error report"
  sed -n 2p "$WORK/stdout" | grep -q '^Invalid data packet' || fail "$1: not the engine's message"
  cmp -s "$WORK/run/cadastro.xml" "$WORK/damaged" || fail "$1: the damaged file was touched"
}

# From the menu: the command line of the desktop entry, with this build's
# program in place of the installed one.
exec_line=$(sed -n 's/^Exec=//p' "$DESKTOP_ENTRY")
read -r -a words <<<"$exec_line"
[ "${words[0]}" = cadastro ] || fail "the desktop entry does not run cadastro: $exec_line"
words[0]=$EXE
(cd "$WORK/run" && exec "${words[@]}" >"$WORK/stdout" 2>"$WORK/stderr") &
APP_PID=$!
BOX=$(find_window 20 --name '^Cadastro$')
[ -n "$BOX" ] || fail "from the menu, no error box appeared"
report_is_written "from the menu"
xdotool windowactivate --sync "$BOX" key Return
wait_exit
[ "$STATUS" -eq 1 ] || fail "from the menu, exit status $STATUS"

# From a terminal: the report alone, no window of any kind.
start_app
seen=
while kill -0 "$APP_PID" 2>/dev/null; do
  xdotool search --onlyvisible --name '^Cadastro' >/dev/null 2>&1 && seen=yes
  sleep 0.05
done
wait_exit
[ "$STATUS" -eq 1 ] || fail "from a terminal, exit status $STATUS"
[ -z "$seen" ] || fail "from a terminal, a window appeared"
report_is_written "from a terminal"
echo "PASS"
