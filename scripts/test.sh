#!/usr/bin/env bash
# Installs what is missing, builds Cadastro and runs every test: the whole
# suite, the same suite built with AddressSanitizer and UBSan, the engine's
# tests and the data layer's threaded ones built with ThreadSanitizer, src/ built by clang with strict warnings,
# clang-tidy over src/, each fuzz target for a bounded time, and the Debian
# package with the programs it installs. Exits non-zero on the first failure.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
jobs=${CADASTRO_JOBS:-$(nproc)}
ctest_jobs=$(( jobs > 8 ? 8 : jobs ))

echo "== Build (warnings are errors) and test"
"$top/scripts/build.sh" "$top/build" -DCADASTRO_WERROR=ON
ctest --test-dir "$top/build" -j "$ctest_jobs" --output-on-failure --timeout 600

echo "== Build with AddressSanitizer and UBSan, and test"
"$top/scripts/build.sh" "$top/build-asan" -DCADASTRO_SANITIZE=ON -DCADASTRO_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$top/.ci/lsan.supp" \
  ctest --test-dir "$top/build-asan" -j "$ctest_jobs" --output-on-failure --timeout 900

echo "== Build with ThreadSanitizer, and test the engine (its worker threads) and the data layer's threaded tests"
"$top/scripts/build.sh" "$top/build-tsan" -DCADASTRO_TSAN=ON -DCADASTRO_GUI=OFF -DCADASTRO_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$top/build-tsan/tests/engine" -j "$ctest_jobs" --output-on-failure --timeout 900
# The saves of several writers at once and the merge of their changes.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$top/build-tsan/tests/data" -R '^(RegisterFile|RegisterMerge)\.' -j "$ctest_jobs" \
  --output-on-failure --timeout 900 --no-tests=error

echo "== Build src/ with clang, strict warnings as errors"
cmake -S "$top" -B "$top/build-strict" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCADASTRO_STRICT=ON -DCADASTRO_BENCH=OFF >/dev/null
cmake --build "$top/build-strict" -j "$jobs" --target cadastro cadastro-tool dsengine

echo "== clang-tidy on src/"
# Uses the strict build's compile commands (and its generated Qt sources).
run-clang-tidy -p "$top/build-strict" -j "$jobs" -quiet "^$top/src/" >"$top/build-strict/clang-tidy.log" 2>&1 || {
  grep -E "(error|warning):" "$top/build-strict/clang-tidy.log" || cat "$top/build-strict/clang-tidy.log"
  echo "clang-tidy found the problems above (the whole output: build-strict/clang-tidy.log)"
  exit 1
}
echo "clang-tidy: no findings"

if [ -f "$top/fuzz/run.sh" ]; then
  echo "== Fuzz targets"
  bash "$top/fuzz/run.sh" "$top/build-fuzz"
fi

echo "== Debian package: build, lintian, contents, the installed programs"
"$top/scripts/package.sh" "$top/build-deb"
version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
bash "$top/tests/package/package_test.sh" "$top/build-deb/cadastro_${version}_$(dpkg-architecture -q DEB_HOST_ARCH).deb"
