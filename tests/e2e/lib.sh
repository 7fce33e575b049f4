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

# What a desktop session gives the programs it starts, here each test its
# own: a runtime folder, and the address of the session's message bus.
# Without an address, the bus library that the window system's platform
# uses launches a bus of its own at the window's start: it forks the
# program and waits for that child to exec a launcher, a copy of the whole
# process (of the sanitizers' large mappings too) made while the program's
# other threads run, on which the start then waits. The address names no
# bus, as on a desktop whose bus has gone: the connection is refused at
# once, and nothing is forked.
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/runtime/no-bus"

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
  if [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; then describe_program; fi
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

# Prints message box $1's text as a user copies it, as the X selection:
# its first paragraph, which a triple click selects whole, or with "all" its
# whole text from the middle of its first line on, dragged over with the
# mouse to past its end. Needs xclip.
box_text() {
  activate "$1"
  local width height copied=
  eval "$(xwininfo -id "$1" | sed -n 's/^ *Width: /width=/p; s/^ *Height: /height=/p')"
  # An earlier box's selection is not taken for this one's.
  xclip -selection primary </dev/null
  if [ "${2:-}" = all ]; then
    xdotool mousemove --window "$1" $((width / 2)) 25 mousedown 1 mousemove --window "$1" $((width - 3)) \
      $((height - 3)) mouseup 1
  else
    xdotool mousemove --window "$1" $((width / 2)) 25 click --repeat 3 --delay 80 1
  fi
  for _ in $(seq 200); do
    copied=$(timeout 5 xclip -o -selection primary 2>/dev/null) || true
    [ -n "$copied" ] && break
    sleep 0.05
  done
  printf '%s\n' "$copied"
}

# Waits for the register window and activates it; sets WID.
# find_window SECONDS SEARCH...: the first visible window xdotool's search
# SEARCH finds within SECONDS, printed; nothing when none shows by then. A
# search ends at once with nothing when a window it looks at goes away
# meanwhile (a message box just answered), so it is made again until the
# deadline.
find_window() {
  local deadline=$((SECONDS + $1)) found=
  shift
  while [ -z "$found" ] && [ "$SECONDS" -lt "$deadline" ]; do
    found=$(timeout $((deadline - SECONDS + 1)) xdotool search --sync --onlyvisible "$@" 2>/dev/null | head -n1) ||
      true
    [ -n "$found" ] || sleep 0.05
  done
  echo "$found"
}

wait_window() {
  WID=$(find_window 20 --name "$TITLE")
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

# Whether the program has taken a close: it has ended, hidden its window to
# end, or shown a box in answer (titled "Cadastro").
close_taken() {
  kill -0 "$APP_PID" 2>/dev/null || return 0
  xwininfo -id "$WID" 2>/dev/null | grep -q 'Map State: IsViewable' || return 0
  xdotool search --onlyvisible --name '^Cadastro$' >/dev/null 2>&1
}

# Alt+F4 to the register window, as a user closes it. On a loaded machine
# the press is now and then not taken at all, the window focused and active
# and the program idle (about one start in sixteen of two window tests run
# six at a time beside a build); a second press then closes it, as a user
# would press again. A press not taken within 10 s is made again, twice at
# most, and said on standard output.
close_window() {
  local press deadline
  for press in 1 2 3; do
    xdotool windowactivate --sync "$WID" key alt+F4
    deadline=$((SECONDS + 10))
    until close_taken || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.05; done
    close_taken && return 0
    echo "Alt+F4 (press $press) was not taken within 10 s; the window is still shown"
  done
}

# What a program that has not ended is doing, for a failure to show: its
# state, each thread's name and what the kernel has it wait on, the
# processes it started, and the windows on its screen (an error box is
# titled with the program's name, "Cadastro").
describe_program() {
  echo "--- the program (pid $APP_PID) is $(awk '/^State:/ { print $2, $3 }' "/proc/$APP_PID/status" 2>/dev/null)"
  local task
  for task in /proc/"$APP_PID"/task/*; do
    echo "  thread $(basename "$task") '$(cat "$task/comm" 2>/dev/null)':" \
      "$(awk '/^State:/ { print $2 }' "$task/status" 2>/dev/null), waits in $(cat "$task/wchan" 2>/dev/null)"
  done
  local children
  children=$(cat /proc/"$APP_PID"/task/*/children 2>/dev/null | xargs)
  [ -z "$children" ] || echo "  its processes: $(ps -o pid=,stat=,args= -p "${children// /,}" 2>/dev/null | xargs)"
  local window
  for window in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    echo "  a window on the screen: $window '$(xdotool getwindowname "$window" 2>/dev/null)'"
  done
  echo "  the keyboard focus: $(xdotool getwindowfocus 2>/dev/null), the active window:" \
    "$(xdotool getactivewindow 2>/dev/null), the window manager $(kill -0 "$WM_PID" 2>/dev/null && echo runs || echo is gone)"
  [ ! -s "$WORK/openbox.log" ] || { echo "--- openbox log:"; tail -n 20 "$WORK/openbox.log"; }
}

# Waits for the program to end; sets STATUS (128+n after signal n). The wait
# ends as soon as the process is gone; its limit, 60 s, is generous because
# a loaded machine can take seconds to deliver the close and tear Qt down,
# and a program that has not ended by then is described by the failure.
wait_exit() {
  STATUS=0
  local deadline=$((SECONDS + 60))
  while kill -0 "$APP_PID" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
  kill -0 "$APP_PID" 2>/dev/null && fail "the program did not end within 60 s"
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
