#!/usr/bin/env bash
# The delete confirmation opens centred on the screen by its outer frame
# (title bar and borders included), not by its client area.
source "$(dirname "$0")/lib.sh"
start_screen
prepare_folder
start_app
wait_window
keys ctrl+Delete
DIALOG=$(find_window 10 --name '^Confirm$')
[ -n "$DIALOG" ] || fail "the delete confirmation did not open"
# The window manager has framed and placed the dialog once it states the
# frame's extents and the dialog's place no longer changes.
placed=
for _ in $(seq 200); do
  now=$(xwininfo -id "$DIALOG" | grep -E 'Absolute upper-left|^ *(Width|Height)' | tr -d ' \n')
  if xprop -id "$DIALOG" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; then
    [ -n "$placed" ] && [ "$now" = "$placed" ] && break
    placed=$now
  fi
  sleep 0.05
done
# The client area's place and size, and the frame's extents around it
# (left, right, top, bottom) as the window manager states them.
info=$(xwininfo -id "$DIALOG")
x=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
w=$(awk '/^ *Width/ {print $NF}' <<<"$info")
h=$(awk '/^ *Height/ {print $NF}' <<<"$info")
read -r left right top bottom < <(xprop -id "$DIALOG" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
[ -n "$bottom" ] || fail "the window manager gave no frame extents"
x=$((x - left)) y=$((y - top)) w=$((w + left + right)) h=$((h + top + bottom))
dx=$((x + w / 2 - 512)) dy=$((y + h / 2 - 384))
echo "frame ${w}x${h}+${x}+${y}: centre off by ${dx},${dy}"
[ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] || fail "the frame's centre is ${dx},${dy} off the screen's"
keys Escape
close_window
wait_exit
echo "PASS"
