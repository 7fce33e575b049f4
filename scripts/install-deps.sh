#!/usr/bin/env bash
# Installs the Debian packages Cadastro needs to build, run and test, when any
# is missing. Run as root (CI and these machines are root); otherwise sudo is
# used when it exists.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libicu-dev libpugixml-dev libxxhash-dev
  libcli11-dev libcsv-dev libxlsxwriter-dev libminizip-dev libexpat1-dev python3
  libreoffice-calc-nogui python3-uno python3-openpyxl
  libpq-dev postgresql
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
  clang libclang-rt-14-dev clang-tidy clang-format
  xvfb xauth xdotool openbox x11-utils imagemagick fonts-dejavu-core xclip
  libx11-dev libxtst-dev libxdamage-dev
  util-linux nftables iproute2
  git debhelper dpkg-dev lintian
  python3-openpyxl
  gettext locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
as_root=()
[ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null && as_root=(sudo)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# cadastro-tool's messages are tested in Brazilian Portuguese, under the
# locale a Brazilian desktop has: pt_BR.UTF-8, listed in /etc/locale.gen and
# made by locale-gen. Without it those tests report themselves skipped.
if ! locale -a 2>/dev/null | grep -qix 'pt_BR\.utf-\?8'; then
  echo "Making the locale pt_BR.UTF-8"
  { "${as_root[@]}" sed -i 's/^# *\(pt_BR\.UTF-8 UTF-8\)$/\1/' /etc/locale.gen &&
    { grep -qx 'pt_BR.UTF-8 UTF-8' /etc/locale.gen ||
      echo 'pt_BR.UTF-8 UTF-8' | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null; } &&
    "${as_root[@]}" locale-gen >/dev/null; } ||
    echo "Could not make pt_BR.UTF-8: the tests of the Portuguese messages will be skipped."
fi
