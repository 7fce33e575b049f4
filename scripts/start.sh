#!/usr/bin/env bash
# Installs what is missing, builds Cadastro and starts it in the current
# directory, where it keeps cadastro.xml. Without a display it says so and
# shows the window on a virtual screen instead, saves a screenshot of it as
# cadastro-screenshot.png and closes it normally.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
# The build's output is shown only when it fails, since it says why.
log=$(mktemp)
"$top/scripts/build.sh" "$top/build" >"$log" 2>&1 || { cat "$log"; rm -f "$log"; exit 1; }
rm -f "$log"
exe="$top/build/bin/cadastro"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe"
fi

echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): showing Cadastro on a virtual screen and saving cadastro-screenshot.png."
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
sleep 0.5
"$exe" &
app=$!
window=$(timeout 20 xdotool search --sync --name '^Cadastro de Clientes$' | head -n 1)
sleep 1
import -window root "$PWD/cadastro-screenshot.png"
xdotool windowactivate --sync "$window" key alt+F4
status=0
wait $app || status=$?
echo "Screenshot saved as $PWD/cadastro-screenshot.png; Cadastro ended with status $status."
exit $status
