#!/usr/bin/env bash
# The program's command line, read before anything else: --help prints the
# usage on standard output (status 0), a wrong argument prints what is wrong
# and the usage on standard error (status 2), and neither starts the
# platform: every run here has no desktop, where a window could not open and
# the program would say so. Accepted options go on to open the window, and
# so end on the missing desktop. Under Brazilian Portuguese the usage is in
# Portuguese, where the machine has the locale.
set -euo pipefail
EXE=$(realpath "${1:?usage: $0 path/to/cadastro}")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/cadastro-usage.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
NO_DESKTOP="Cadastro needs a graphical desktop: DISPLAY and WAYLAND_DISPLAY are unset"

fail() {
  echo "FAIL: $*"
  echo "--- standard output:"; cat "$WORK/out"
  echo "--- standard error:"; cat "$WORK/err"
  exit 1
}

# Runs the program with the locale variables given before "--" and the
# arguments after it, without a desktop; sets STATUS.
run() {
  local settings=()
  while [ "$1" != -- ]; do settings+=("$1"); shift; done
  shift
  STATUS=0
  (cd "$WORK" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LANGUAGE -u LC_ALL \
    -u LC_MESSAGES LANG=C "${settings[@]}" "$EXE" "$@" >"$WORK/out" 2>"$WORK/err") || STATUS=$?
}

# Each case: the status, where the usage goes (out, err, or none when the
# arguments are accepted), the first line of standard error for a wrong
# usage, and the arguments.
while IFS='|' read -r status stream first args; do
  read -r -a words <<<"$args"
  run -- "${words[@]}"
  [ "$STATUS" -eq "$status" ] || fail "cadastro $args: status $STATUS, not $status"
  case $stream in
    out)
      grep -qx 'Usage: cadastro \[OPTIONS\]' "$WORK/out" || fail "cadastro $args: no usage on standard output"
      grep -q -- '^  --server CONNINFO  ' "$WORK/out" || fail "cadastro $args: the usage lacks --server"
      [ ! -s "$WORK/err" ] || fail "cadastro $args: something on standard error"
      cp "$WORK/out" "$WORK/usage";;
    err)
      [ "$(head -n1 "$WORK/err")" = "$first" ] || fail "cadastro $args: the first line is not '$first'"
      # The rest is the usage, as --help prints it.
      tail -n +3 "$WORK/err" | cmp -s - "$WORK/usage" || fail "cadastro $args: not the usage after the fault"
      [ ! -s "$WORK/out" ] || fail "cadastro $args: something on standard output";;
    none)
      [ "$(cat "$WORK/err")" = "$NO_DESKTOP" ] || fail "cadastro $args: the options were not taken"
      [ ! -s "$WORK/out" ] || fail "cadastro $args: something on standard output";;
  esac
done <<'CASES'
0|out||--help
0|out||-h
0|out||--from-desktop --server service=escritorio --help
2|err|cadastro: --bogus is not an option of cadastro|--bogus
2|err|cadastro: cadastro.xml is not an option of cadastro|cadastro.xml
2|err|cadastro: -platform is not an option of cadastro|-platform offscreen
2|err|cadastro: --bogus is not an option of cadastro|--help --bogus
2|err|cadastro: --server needs the server's connection string, for example --server service=escritorio|--server
2|err|cadastro: --server needs the server's connection string, for example --server service=escritorio|--server=
1|none||
1|none||--from-desktop
1|none||--server service=escritorio --from-desktop
1|none||--server=service=escritorio
CASES

if locale -a 2>/dev/null | grep -qix 'pt_BR\.utf-\?8'; then
  run LANG=pt_BR.UTF-8 -- --help
  [ "$STATUS" -eq 0 ] || fail "--help under pt_BR.UTF-8: status $STATUS"
  grep -qx 'Uso: cadastro \[OPÇÕES\]' "$WORK/out" || fail "--help under pt_BR.UTF-8 is not in Portuguese"
  run LC_MESSAGES=pt_BR.UTF-8 -- --bogus
  [ "$STATUS" -eq 2 ] || fail "--bogus under pt_BR.UTF-8: status $STATUS"
  [ "$(head -n1 "$WORK/err")" = "cadastro: --bogus não é uma opção do cadastro" ] ||
    fail "--bogus under pt_BR.UTF-8 is not in Portuguese"
  # The C locale keeps the English text, byte for byte, whatever LANGUAGE asks.
  run LANG=pt_BR.UTF-8 LC_ALL=C LANGUAGE=pt_BR -- --help
  cmp -s "$WORK/out" "$WORK/usage" || fail "--help under LC_ALL=C is not the English usage"
fi
echo "PASS"
