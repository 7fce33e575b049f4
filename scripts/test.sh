#!/usr/bin/env bash
# Installs what is missing, builds Cadastro and runs every test: the whole
# suite, the same suite built with AddressSanitizer and UBSan, each fuzz
# target for a bounded time, and the Debian package with the programs it
# installs. Exits non-zero on the first failure.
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

if [ -f "$top/fuzz/run.sh" ]; then
  echo "== Fuzz targets"
  bash "$top/fuzz/run.sh" "$top/build-fuzz"
fi

echo "== Debian package: build, lintian, contents, the installed programs"
"$top/scripts/package.sh" "$top/build-deb"
version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
bash "$top/tests/package/package_test.sh" "$top/build-deb/cadastro_${version}_$(dpkg-architecture -q DEB_HOST_ARCH).deb"
