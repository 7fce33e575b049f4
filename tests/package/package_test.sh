#!/usr/bin/env bash
# The Debian package, as built by scripts/package.sh: lintian finds nothing
# to fail it, it holds exactly the expected files, its dependencies are the
# packages of the libraries its programs load (and no development package),
# the programs run from the unpacked package alone (the window under Xvfb,
# cadastro-tool check on the register it saved), and removing it leaves
# nothing behind. Usage: package_test.sh path/to/cadastro_<version>_<arch>.deb
set -euo pipefail
DEB=$(realpath "${1:?usage: $0 path/to/cadastro.deb}")
HERE=$(cd "$(dirname "$0")" && pwd)
TRIPLET=$(dpkg-architecture -q DEB_HOST_MULTIARCH)
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/cadastro-package.XXXXXX")
ROOT=$SCRATCH/root

# Every file and link of the package; directories follow from them.
expected_files() {
  cat <<LIST
usr/bin/cadastro
usr/bin/cadastro-tool
usr/lib/$TRIPLET/cadastro/libdsengine.so
usr/share/applications/cadastro.desktop
usr/share/doc/cadastro/changelog.gz
usr/share/doc/cadastro/copyright
usr/share/icons/hicolor/16x16/apps/cadastro.png
usr/share/icons/hicolor/24x24/apps/cadastro.png
usr/share/icons/hicolor/32x32/apps/cadastro.png
usr/share/icons/hicolor/48x48/apps/cadastro.png
usr/share/icons/hicolor/64x64/apps/cadastro.png
usr/share/icons/hicolor/scalable/apps/cadastro.svg
usr/share/locale/pt_BR/LC_MESSAGES/cadastro-tool.mo
usr/share/man/man1/cadastro-tool.1.gz
usr/share/man/man1/cadastro.1.gz
usr/share/man/pt_BR/man1/cadastro-tool.1.gz
usr/share/man/pt_BR/man1/cadastro.1.gz
LIST
}

# The e2e helpers: a virtual screen, a working folder, the program under test.
dpkg-deb -x "$DEB" "$ROOT" || { echo "FAIL: dpkg-deb -x could not unpack $DEB"; exit 1; }
source "$HERE/../e2e/lib.sh" "$ROOT/usr/bin/cadastro"
trap 'cleanup; rm -rf "$SCRATCH"' EXIT

echo "-- lintian"
lintian_status=0
lintian --fail-on error,warning "$DEB" >"$WORK/lintian" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$WORK/lintian" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reported an error or a warning (status $lintian_status)"

echo "-- contents"
dpkg-deb --fsys-tarfile "$DEB" | tar -t --no-recursion -v | awk '$1 !~ /^d/ { print $6 }' |
  sed 's|^\./||' | sort >"$WORK/contents"
expected_files | sort >"$WORK/expected"
diff -u "$WORK/expected" "$WORK/contents" || fail "the package's files differ from the expected ones (- expected, + packaged)"
for program in cadastro cadastro-tool; do
  [ -x "$ROOT/usr/bin/$program" ] || fail "usr/bin/$program is not executable"
done

echo "-- dependencies"
depends=$(dpkg-deb -f "$DEB" Depends)
echo "Depends: $depends"
# The names alone, without versions or alternatives.
tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/ //g' | grep . | sort -u >"$WORK/depends"
! grep -- '-dev$' "$WORK/depends" || fail "a development package is needed to run the programs"
# The package of every library that a program or the engine loads.
needed=()
while IFS= read -r elf; do
  while read -r soname; do needed+=("$soname"); done < <(objdump -p "$elf" | awk '$1 == "NEEDED" { print $2 }')
done < <(find "$ROOT" -type f -exec sh -c 'head -c4 "$1" | grep -q ELF' sh {} \; -print)
: >"$WORK/providers"
ldconfig -p >"$WORK/ldconfig"
for soname in $(printf '%s\n' "${needed[@]}" | sort -u); do
  path=$(awk -v so="$soname" '$1 == so && /x86-64/ && !found { print $NF; found = 1 }' "$WORK/ldconfig")
  [ -n "$path" ] || fail "no library on this system provides $soname"
  owner=
  for candidate in "$path" "/usr$path" "$(readlink -f "$path")"; do
    owner=$(dpkg -S "$candidate" 2>/dev/null | awk -F: 'NR == 1 { print $1 }') || true
    [ -n "$owner" ] && break
  done
  [ -n "$owner" ] || fail "no package owns $path ($soname)"
  echo "$owner" >>"$WORK/providers"
  grep -qx "$owner" "$WORK/depends" || fail "$soname comes from $owner, which the package does not depend on"
done
# And nothing more: every dependency provides a library that is loaded.
sort -u "$WORK/providers" -o "$WORK/providers"
extra=$(comm -23 "$WORK/depends" "$WORK/providers")
[ -z "$extra" ] || fail "dependencies that no program needs: $extra"

echo "-- the unpacked cadastro under Xvfb"
start_screen
prepare_folder
start_app
wait_window
grep -q " $ROOT/usr/lib/$TRIPLET/cadastro/libdsengine.so$" "/proc/$APP_PID/maps" ||
  fail "the engine was not loaded from the package's private folder"
post_new_row "Zeca"
close_window
wait_exit
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
[ ! -s "$WORK/stdout" ] || fail "something was written to standard output"
grep -q 'Zeca' "$WORK/run/cadastro.xml" || fail "the new row was not saved in cadastro.xml"

echo "-- the unpacked cadastro-tool"
# The package's version (debian/changelog) and the programs' (CMake's
# project version) are kept in two places: they must agree.
version=$("$ROOT/usr/bin/cadastro-tool" --version)
[ "$version" = "cadastro-tool $(dpkg-deb -f "$DEB" Version)" ] ||
  fail "cadastro-tool --version says '$version', the package is $(dpkg-deb -f "$DEB" Version)"
# On the register the window has just saved: the four sample clients and Zeca.
tool_status=0
(cd "$WORK/run" && exec "$ROOT/usr/bin/cadastro-tool" check >"$WORK/check" 2>&1) || tool_status=$?
cat "$WORK/check"
[ "$tool_status" -eq 0 ] || fail "cadastro-tool check ended with status $tool_status"
grep -qE '^  clients: +5$' "$WORK/check" || fail "cadastro-tool check did not count the five clients"
# And on a file the window refuses: its message, status 1.
echo 'no register' >"$WORK/run/foreign.xml"
tool_status=0
(cd "$WORK/run" && exec "$ROOT/usr/bin/cadastro-tool" check --file foreign.xml >"$WORK/check" 2>&1) ||
  tool_status=$?
cat "$WORK/check"
[ "$tool_status" -eq 1 ] || fail "cadastro-tool check on a foreign file ended with status $tool_status, not 1"
grep -q 'Invalid data packet' "$WORK/check" || fail "cadastro-tool check did not give the window's message"
# In Portuguese, from the package's own catalogue, where the machine has the
# locale.
if locale -a 2>/dev/null | grep -qix 'pt_BR\.utf-\?8'; then
  LANG=pt_BR.UTF-8 "$ROOT/usr/bin/cadastro-tool" --help >"$WORK/help" 2>&1 || true
  grep -q '^Uso: cadastro-tool ' "$WORK/help" || fail "cadastro-tool --help under pt_BR.UTF-8 is not in Portuguese"
  LANG=pt_BR.UTF-8 "$ROOT/usr/bin/cadastro" --help >"$WORK/help" 2>&1 || true
  grep -qx 'Uso: cadastro \[OPÇÕES\]' "$WORK/help" || fail "cadastro --help under pt_BR.UTF-8 is not in Portuguese"
fi

echo "-- installed and removed with dpkg in a scratch root"
INST=$SCRATCH/installed
mkdir -p "$INST/var/lib/dpkg/info" "$INST/var/lib/dpkg/updates" "$INST/var/lib/dpkg/triggers" \
         "$INST/var/log" "$INST/home/user"
touch "$INST/var/lib/dpkg/status"
echo '<register/>' >"$INST/home/user/cadastro.xml"
# The scratch root holds none of the dependencies; its own log keeps the
# machine's dpkg log out of it.
dpkg=(dpkg --root="$INST" --log="$INST/var/log/dpkg.log" --force-depends)
"${dpkg[@]}" -i "$DEB" >"$WORK/dpkg.log" 2>&1 || { cat "$WORK/dpkg.log"; fail "dpkg -i failed"; }
[ -x "$INST/usr/bin/cadastro" ] || fail "dpkg did not install usr/bin/cadastro"
"${dpkg[@]}" --purge cadastro >>"$WORK/dpkg.log" 2>&1 || { cat "$WORK/dpkg.log"; fail "dpkg --purge failed"; }
# What is left apart from dpkg's own records: only the user's file and the
# folders made for this test.
left=$(cd "$INST" && find . -mindepth 1 -not -path './var/lib/dpkg*' -not -path './var/log*' | sort | tr '\n' ' ')
[ "$left" = "./home ./home/user ./home/user/cadastro.xml ./var ./var/lib " ] ||
  fail "removal left behind: $left"
! ls "$INST/var/lib/dpkg/info" | grep -q '^cadastro' || fail "dpkg still keeps files of the package"

echo "PASS"
