# Shared steps of the end-to-end tests: a virtual screen of its own (Xvfb
# picks a free display number) with a small window manager, a fresh working
# folder, the real executable started in it, and xdotool to drive it.
# Sourced by each test script; the executable is the script's first argument.
set -euo pipefail

EXE=${1:?usage: $0 path/to/cadastro}
TITLE='^Cadastro de Clientes$'
SKIP=77

for tool in Xvfb openbox xdotool xprop xwininfo; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (install xvfb, openbox, xdotool and x11-utils)"
    exit $SKIP
  fi
done

if [ ! -x "$EXE" ]; then
  echo "FAIL: $EXE is not built"
  exit 1
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/cadastro-e2e.XXXXXX")
XVFB_PID= WM_PID= APP_PID=

cleanup() {
  [ -n "$APP_PID" ] && kill -KILL "$APP_PID" 2>/dev/null || true
  [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  if [ -f "$WORK/stdout" ]; then echo "--- standard output:"; cat -A "$WORK/stdout"; fi
  if [ -f "$WORK/stderr" ]; then echo "--- standard error:"; cat "$WORK/stderr"; fi
  exit 1
}

# Starts the virtual screen and the window manager; exports DISPLAY.
# Under a loaded machine Xvfb and openbox take seconds to come up, and now
# and then one of them dies at its start (a display number another test took
# in the same instant, a window manager that lost its connection): a screen
# that is not ready within its time is stopped and started afresh, up to
# three times, and the last failure shows both programs' logs.
start_screen() {
  local attempt
  for attempt in 1 2 3; do
    try_screen && return 0
    echo "the virtual screen did not come up (attempt $attempt): $SCREEN_PROBLEM" >&2
    stop_screen
  done
  echo "--- Xvfb log:"; cat "$WORK/xvfb.log" 2>/dev/null || true
  echo "--- openbox log:"; cat "$WORK/openbox.log" 2>/dev/null || true
  fail "$SCREEN_PROBLEM"
}

stop_screen() {
  [ -n "$WM_PID" ] && kill -KILL "$WM_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill -KILL "$XVFB_PID" 2>/dev/null || true
  [ -n "$WM_PID" ] && wait "$WM_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && wait "$XVFB_PID" 2>/dev/null || true
  WM_PID= XVFB_PID=
}

# One try at the screen: each wait ends on its condition, on the death of the
# program it waits for, or after 20 s. Sets SCREEN_PROBLEM when it fails.
try_screen() {
  rm -f "$WORK/display"
  exec 3>"$WORK/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  exec 3>&-
  local deadline=$((SECONDS + 20))
  until [ -s "$WORK/display" ]; do
    kill -0 "$XVFB_PID" 2>/dev/null || { SCREEN_PROBLEM="Xvfb ended at its start"; return 1; }
    [ "$SECONDS" -lt "$deadline" ] || { SCREEN_PROBLEM="Xvfb did not start"; return 1; }
    sleep 0.05
  done
  export DISPLAY=":$(head -n1 "$WORK/display")"
  openbox >"$WORK/openbox.log" 2>&1 &
  WM_PID=$!
  # The window manager is ready once it owns the screen's manager selection.
  deadline=$((SECONDS + 20))
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    kill -0 "$XVFB_PID" 2>/dev/null || { SCREEN_PROBLEM="Xvfb ended before openbox started"; return 1; }
    kill -0 "$WM_PID" 2>/dev/null || { SCREEN_PROBLEM="openbox ended at its start"; return 1; }
    [ "$SECONDS" -lt "$deadline" ] || { SCREEN_PROBLEM="openbox did not start"; return 1; }
    sleep 0.05
  done
}

# Starts the program in the working folder: start_app [command prefix...].
start_app() {
  (cd "$WORK/run" && exec "$@" "$EXE" >"$WORK/stdout" 2>"$WORK/stderr") &
  APP_PID=$!
}

# Activates window $1 and waits until it holds the keyboard focus, so that
# the keys sent next go to it.
activate() {
  xdotool windowactivate --sync "$1"
  for _ in $(seq 200); do
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    sleep 0.05
  done
  fail "window $1 did not take the keyboard focus"
}

# Waits for the register window and activates it; sets WID.
wait_window() {
  WID=$(timeout 20 xdotool search --sync --onlyvisible --name "$TITLE" 2>/dev/null | head -n1) || true
  [ -n "$WID" ] || fail "the window did not appear"
  activate "$WID"
}

# A digest of what window $1 shows now, pixel by pixel.
window_pixels() { import -window "$1" rgb:- 2>/dev/null | md5sum | cut -d' ' -f1; }

# Waits until window $1 shows the same twice in a row, its repaints done
# (after it lost the focus, say); prints what it shows then.
settled_pixels() {
  local last now
  last=$(window_pixels "$1")
  for _ in $(seq 200); do
    sleep 0.1
    now=$(window_pixels "$1")
    [ "$now" = "$last" ] && { echo "$now"; return 0; }
    last=$now
  done
  fail "window $1 kept changing"
}

# Waits until window $1 shows something other than $2 (from settled_pixels):
# a repaint of its own, such as rows that arrived.
wait_pixels_change() {
  for _ in $(seq 400); do
    [ "$(window_pixels "$1")" != "$2" ] && return 0
    sleep 0.05
  done
  fail "window $1 still shows what it showed"
}

# Keys to the active window: keys Insert Down ...; text "some text".
keys() { xdotool key --delay 50 "$@"; sleep 0.2; }
text() { xdotool type --delay 30 "$1"; sleep 0.2; }

close_window() { xdotool windowactivate --sync "$WID" key alt+F4; }

# Waits for the program to end; sets STATUS (128+n after signal n). The wait
# ends as soon as the process is gone; its limit is generous because a
# loaded machine can take seconds to deliver the close and tear Qt down.
wait_exit() {
  STATUS=0
  for _ in $(seq 600); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$APP_PID" 2>/dev/null && fail "the program did not end"
  wait "$APP_PID" || STATUS=$?
  APP_PID=
}

# A change the table posts: a new row typed into the grid, posted by Down.
post_new_row() {
  keys Insert
  text "$1"
  keys Down
}

prepare_folder() { mkdir -p "$WORK/run"; }
