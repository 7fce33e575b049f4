#!/usr/bin/env bash
# Installs what is missing, builds Cadastro and starts it in the current
# directory, where it keeps cadastro.xml. Without a display it says so and
# shows the window on a virtual screen instead, saves a screenshot of it as
# cadastro-screenshot.png and closes it normally.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
# The build's output is shown only when it fails, since it says why.
[ -x "$top/build/bin/cadastro" ] || echo "Building Cadastro in $top/build (the first build takes a few minutes)..."
log=$(mktemp)
# Only the program and its engine: the tests and benchmarks are test.sh's.
{ cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
  cmake --build "$top/build" -j "$(nproc)" --target cadastro dsengine; } >"$log" 2>&1 ||
  { cat "$log"; rm -f "$log"; exit 1; }
rm -f "$log"
exe="$top/build/bin/cadastro"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe"
fi

echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): showing Cadastro on a virtual screen and saving cadastro-screenshot.png."
# A virtual session of our own: give it the runtime folder a login would.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
fi
# Xvfb picks a free display number itself and reports it on a pipe.
exec {fd}< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
read -r -t 20 -u "$fd" number || { echo "The virtual screen (Xvfb) did not start."; exit 1; }
export DISPLAY=:$number
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
sleep 0.5
"$exe" &
app=$!
window=$(timeout 20 xdotool search --sync --name '^Cadastro de Clientes$' | head -n 1) || true
if [ -z "$window" ]; then
  echo "The window did not appear within 20 seconds."
  kill $app 2>/dev/null || true
  wait $app || true
  exit 1
fi
sleep 1
import -window root "$PWD/cadastro-screenshot.png"
xdotool windowactivate --sync "$window" key alt+F4
status=0
wait $app || status=$?
echo "Screenshot saved as $PWD/cadastro-screenshot.png; Cadastro ended with status $status."
exit $status
