#!/usr/bin/env bash
# Installs the Debian packages Cadastro needs to build, run and test, when any
# is missing. Run as root (CI and these machines are root); otherwise sudo is
# used when it exists.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libicu-dev libpugixml-dev libxxhash-dev
  libcli11-dev libcsv-dev libxlsxwriter-dev libminizip-dev libexpat1-dev python3
  libreoffice-calc-nogui
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
  clang libclang-rt-14-dev clang-tidy clang-format
  xvfb xauth xdotool openbox x11-utils imagemagick fonts-dejavu-core
  libx11-dev libxtst-dev libxdamage-dev
  util-linux
  git debhelper dpkg-dev lintian
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null && as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
