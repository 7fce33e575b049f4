#!/usr/bin/env bash
# Builds the Debian package cadastro_<version>_<arch>.deb into build-deb/ (or
# the folder given as $1), installing what is missing first.
#
# dpkg-buildpackage builds inside the source tree and leaves its results in
# the tree's parent folder, so the package is built from a copy of the
# checkout (the files git tracks or would track, as they are now) in
# build-deb/source: the checkout stays clean and every result lands in
# build-deb/. The test suite is not run again here (DEB_BUILD_OPTIONS=nocheck):
# scripts/test.sh runs it before it builds the package.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$top/build-deb}
jobs=${CADASTRO_JOBS:-$(nproc)}
"$top/scripts/install-deps.sh"

version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
deb="$out/cadastro_${version}_${arch}.deb"
echo "Building $deb (this takes a few minutes)..."

rm -rf "$out"
mkdir -p "$out/source"
git -C "$top" ls-files -z --cached --others --exclude-standard |
  (cd "$top" && xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) |
  tar -C "$top" --null -T - -cf - | tar -C "$out/source" -xf -

# The build's own output is shown only when it fails, since it says why.
log="$out/build.log"
(cd "$out/source" &&
  DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage -b -us -uc) >"$log" 2>&1 ||
  { cat "$log"; echo "The package build failed; its output is in $log."; exit 1; }
[ -f "$deb" ] || { echo "The package build made no $deb; its output is in $log."; exit 1; }

size=$(du -k "$deb" | cut -f1)
echo "Built $deb ($size KiB)."
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
echo "Install it with: apt install $deb"
