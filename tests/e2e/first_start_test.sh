#!/usr/bin/env bash
# The first start in an empty folder: the window opens at its stored place and
# size; Alt+F4 ends the program with status 0 and, nothing having changed,
# writes no data file.
source "$(dirname "$0")/lib.sh"
start_screen
prepare_folder
start_app
wait_window

# The outer frame: the client window's place less the frame the window
# manager put around it.
read -r x y w h < <(xwininfo -id "$WID" | awk '/Absolute upper-left X/{x=$NF}/Absolute upper-left Y/{y=$NF}/Width:/{w=$NF}/Height:/{h=$NF}END{print x, y, w, h}')
read -r left right top bottom < <(xprop -id "$WID" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
frame="$((x - left)),$((y - top)) $((w + left + right))x$((h + top + bottom))"
[ "$frame" = "208,209 574x207" ] || fail "outer frame is $frame, not 208,209 574x207"

close_window
wait_exit
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
[ ! -e "$WORK/run/cadastro.xml" ] || fail "a data file was written although nothing changed"
[ ! -s "$WORK/stdout" ] || fail "something was written to standard output"
echo "PASS"
