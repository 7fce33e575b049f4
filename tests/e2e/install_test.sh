#!/usr/bin/env bash
# The installed program: `cmake --install` into a temporary prefix, then the
# program started as a desktop menu starts it, by the command line of its
# desktop entry with the prefix's bin/ on PATH, in a working folder of its
# own. It must run from the prefix alone (its engine from the prefix's lib/,
# or the folder the build installs it in, nothing from the build tree), show
# its window and end with status 0 on Alt+F4.
source "$(dirname "$0")/lib.sh"
ENGINE_DIR=${CADASTRO_ENGINE_INSTALL_DIR:-lib}

BUILD=$(cd "$(dirname "$EXE")/.." && pwd)
PREFIX=$WORK/prefix
cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" 2>&1 ||
  { cat "$WORK/install.log"; fail "cmake --install failed"; }

for file in bin/cadastro bin/cadastro-tool "$ENGINE_DIR/libdsengine.so" share/applications/cadastro.desktop \
            share/icons/hicolor/scalable/apps/cadastro.svg share/man/man1/cadastro.1 \
            share/man/man1/cadastro-tool.1 share/man/pt_BR/man1/cadastro.1 share/man/pt_BR/man1/cadastro-tool.1 \
            share/locale/pt_BR/LC_MESSAGES/cadastro-tool.mo; do
  [ -f "$PREFIX/$file" ] || fail "$file is not installed"
done
[ -x "$PREFIX/bin/cadastro" ] || fail "bin/cadastro is not executable"
[ -x "$PREFIX/bin/cadastro-tool" ] || fail "bin/cadastro-tool is not executable"

# The keys of the [Desktop Entry] group.
entry() {
  awk -v key="$1" '
    /^\[/ { group = $0; next }
    group == "[Desktop Entry]" && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
  ' "$PREFIX/share/applications/cadastro.desktop"
}
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$PREFIX/share/applications/cadastro.desktop" || fail "the desktop entry is not valid"
fi
[ "$(entry Type)" = Application ] || fail "the desktop entry is not of type Application"
[ "$(entry Terminal)" = false ] || fail "the desktop entry asks for a terminal"
icon=$(entry Icon)
[ -f "$PREFIX/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
  fail "the desktop entry's icon '$icon' is not among the installed icons"
exec_line=$(entry Exec)
[ -n "$exec_line" ] || fail "the desktop entry has no Exec line"
# The command line as a launcher runs it: words split at blanks, field codes
# (%f, %u, ...) dropped, since the program takes no arguments.
read -r -a command <<<"$exec_line"
words=()
for word in "${command[@]}"; do [[ $word == %? ]] || words+=("$word"); done

start_screen
prepare_folder
(cd "$WORK/run" && PATH="$PREFIX/bin:$PATH" exec "${words[@]}" >"$WORK/stdout" 2>"$WORK/stderr") &
APP_PID=$!
wait_window

# The program that runs is the installed one, and it took its engine from the
# prefix; no file of the build tree is in use.
running=$(readlink "/proc/$APP_PID/exe")
[ "$running" = "$PREFIX/bin/cadastro" ] || fail "the command line started $running, not the installed program"
grep -q " $PREFIX/$ENGINE_DIR/libdsengine.so$" "/proc/$APP_PID/maps" ||
  fail "the engine was not loaded from $PREFIX/$ENGINE_DIR"
! grep -q " $BUILD/" "/proc/$APP_PID/maps" || fail "the installed program uses files of the build tree"

close_window
wait_exit
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
[ ! -s "$WORK/stdout" ] || fail "something was written to standard output"

# The installed tool runs from the prefix too, on the prefix's engine.
mkdir -p "$WORK/tool"
printf 'Nome,Emdereco,Cidade\nAna,Rua A,Lima\n' >"$WORK/tool/novos.csv"
(cd "$WORK/tool" && PATH="$PREFIX/bin:$PATH" LD_DEBUG=files cadastro-tool import novos.csv \
  >"$WORK/tool.out" 2>"$WORK/tool.err") || { cat "$WORK/tool.err"; fail "the installed cadastro-tool failed"; }
grep -Eq "file=$PREFIX/(bin/\.\./)?$ENGINE_DIR/libdsengine\.so " "$WORK/tool.err" ||
  fail "cadastro-tool did not load the engine from $PREFIX/$ENGINE_DIR"
! grep -q "file=$BUILD/" "$WORK/tool.err" || fail "cadastro-tool uses files of the build tree"
grep -qx "Added 1 client from novos.csv to cadastro.xml; it holds 1 client now." "$WORK/tool.out" ||
  fail "cadastro-tool said: $(cat "$WORK/tool.out")"
echo "PASS"
