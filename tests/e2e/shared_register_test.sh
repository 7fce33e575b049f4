#!/usr/bin/env bash
# Several programs on one register: two windows in one folder closed in
# either order, another program saving the file while a window is open, two
# windows closing at the same moment on a larger register (every posted row
# of each is in the file afterwards, and both end with status 0 and say
# nothing); then a file replaced by an unrelated register, which is left
# alone while the window's register goes into a new file beside it, reported
# on the console and in the error box, with exit status 1.
source "$(dirname "$0")/lib.sh"
DRIVER=${TABLE_DRIVER:?TABLE_DRIVER names the table driver}
[ -x "$DRIVER" ] || fail "$DRIVER is not built"
start_screen
prepare_folder
FILE="$WORK/run/cadastro.xml"

PIDS=()
trap 'for p in "${PIDS[@]+"${PIDS[@]}"}"; do kill -KILL "$p" 2>/dev/null || true; done; cleanup' EXIT

# start_window NAME: a window whose output goes to $WORK/NAME.out; sets
# PID_NAME and WID_NAME once the window is shown.
start_window() {
  (cd "$WORK/run" && exec "$EXE" >"$WORK/$1.out" 2>"$WORK/$1.err") &
  local pid=$!
  PIDS+=("$pid")
  local wid
  wid=$(find_window 20 --all --pid "$pid" --name "$TITLE")
  [ -n "$wid" ] || fail "window $1 did not appear"
  printf -v "PID_$1" %s "$pid"
  printf -v "WID_$1" %s "$wid"
}

# add_row NAME TEXT: posts a new row in that window.
add_row() {
  local wid="WID_$1"
  activate "${!wid}"
  post_new_row "$2"
}

close() { local wid="WID_$1"; xdotool windowactivate --sync "${!wid}" key alt+F4; }

# ended NAME STATUS: the window's program ended with that status.
ended() {
  local pid="PID_$1" status=0
  for _ in $(seq 200); do kill -0 "${!pid}" 2>/dev/null || break; sleep 0.05; done
  kill -0 "${!pid}" 2>/dev/null && fail "window $1 did not end"
  wait "${!pid}" || status=$?
  local left=() p
  for p in "${PIDS[@]}"; do [ "$p" = "${!pid}" ] || left+=("$p"); done
  PIDS=("${left[@]+"${left[@]}"}")
  [ "$status" -eq "$2" ] || { cat "$WORK/$1.out"; fail "window $1 ended with status $status"; }
}

quiet() { [ ! -s "$WORK/$1.out" ] || { cat -A "$WORK/$1.out"; fail "window $1 printed something"; }; }

holds() { for name in "$@"; do grep -q "$name" "$FILE" || fail "the data file lacks $name"; done; }

# Two windows closed in either order.
for order in "A B" "B A"; do
  rm -f "$FILE"
  start_window A
  start_window B
  add_row A "Alfa Um"
  add_row B "Beta Dois"
  for w in $order; do close "$w"; ended "$w" 0; quiet "$w"; done
  holds "Alfa Um" "Beta Dois" "Carlos Lima"
done

# Another program saves the file while a window is open.
start_window C
add_row C "Gama Tres"
"$DRIVER" "$FILE" append "Delta Quatro" >/dev/null || fail "the other program failed"
close C
ended C 0
quiet C
holds "Alfa Um" "Beta Dois" "Gama Tres" "Delta Quatro"

# Two windows closed at the same moment, on a register large enough for
# their saves to overlap.
"$DRIVER" "$FILE" append "Cliente" 100000 >/dev/null || fail "the large register was not made"
start_window D
start_window E
add_row D "Epsilon Cinco"
add_row E "Zeta Seis"
xdotool windowactivate --sync "$WID_D" key alt+F4 windowactivate --sync "$WID_E" key alt+F4
ended D 0
ended E 0
quiet D
quiet E
holds "Epsilon Cinco" "Zeta Seis" "Delta Quatro"

# The file replaced by an unrelated register while a window is open.
start_window F
add_row F "Eta Sete"
rm -f "$FILE"
"$DRIVER" "$WORK/other.xml" append "Estranho" >/dev/null
mv "$WORK/other.xml" "$FILE"
cp "$FILE" "$WORK/foreign.xml"
close F
box=$(find_window 20 --pid "$PID_F")
[ -n "$box" ] || fail "no error box"
xdotool windowactivate --sync "$box" key Return
ended F 1
grep -qE '^Exception ESavedAside in module cadastro at [0-9A-F]{8}\.$' "$WORK/F.out" || fail "bad first line"
side=$(sed -n 2p "$WORK/F.out" | grep -oE 'cadastro-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{4}(-[0-9]+)?\.xml') ||
  fail "the report names no side file"
[ -f "$WORK/run/$side" ] || fail "no $side"
grep -q "Eta Sete" "$WORK/run/$side" || fail "$side lacks the window's row"
grep -q "Epsilon Cinco" "$WORK/run/$side" || fail "$side lacks the register read"
cmp -s "$FILE" "$WORK/foreign.xml" || fail "the unrelated register was changed"
sed -n 2p "$WORK/F.out"
echo "PASS"
