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
start_screen() {
  exec 3>"$WORK/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  exec 3>&-
  # Under a loaded machine Xvfb and openbox take seconds to come up: the
  # waits end on the condition, at most 20 s each.
  for _ in $(seq 400); do [ -s "$WORK/display" ] && break; sleep 0.05; done
  [ -s "$WORK/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$WORK/display")"
  openbox >"$WORK/openbox.log" 2>&1 &
  WM_PID=$!
  # The window manager is ready once it owns the screen's manager selection.
  for _ in $(seq 400); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.05
  done
  fail "openbox did not start"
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
