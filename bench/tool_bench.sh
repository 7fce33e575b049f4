#!/usr/bin/env bash
# cadastro-tool on a register of a million clients: the time (and peak memory)
# to export it as CSV, XLSX and ODS, to import the CSV into a new register (with
# the duplicate rule, and with --keep-duplicates), the XLSX and ODS exports and
# LibreOffice's XLSX and ODS of the same clients, and to import a small file
# into the large register; then the round trip, the export of the register
# imported with --keep-duplicates (the generated clients repeat now and then)
# compared byte for byte with the first.
#
#   bench/tool_bench.sh [CLIENTS] [RUNS]        defaults: 1m 3
#
# The build goes to build-bench/ (or $BENCH_BUILD_DIR), Release; the files to
# its bench-tool/. Each figure is the median of RUNS runs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BENCH_BUILD_DIR:-$top/build-bench}
clients=${1:-1m}
runs=${2:-3}
jobs=${CADASTRO_JOBS:-$(nproc)}

cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCADASTRO_BENCH=ON >/dev/null
cmake --build "$dir" -j "$jobs" --target cadastro-tool make_clients >/dev/null
tool=$dir/bin/cadastro-tool
work=$dir/bench-tool
rm -rf "$work"
mkdir -p "$work"
cd "$work"

"$dir/bin/make_clients" "$clients" xml register.xml >/dev/null
echo "register.xml: $(du -h register.xml | cut -f1), $("$tool" --file register.xml check | sed -n 's/^  clients: *//p') clients"

# median SECONDS and PEAK of `runs` runs of a command; `setup` runs before each.
measure() {
  local label=$1 setup=$2
  shift 2
  local times=() peaks=()
  for _ in $(seq "$runs"); do
    eval "$setup"
    /usr/bin/time -f '%e %M' -o time.txt "$@" >/dev/null 2>stderr.txt || {
      echo "FAILED: $label"; cat stderr.txt; exit 1; }
    read -r seconds kb <time.txt
    times+=("$seconds")
    peaks+=("$kb")
  done
  local t p
  t=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
  p=$(printf '%s\n' "${peaks[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
  printf '| %-44s | %7.2f s | %6d MB | %s |\n' "$label" "$t" $(( p / 1024 )) "$(printf '%s ' "${times[@]}")"
}

echo
echo "| $clients clients | median | peak memory | runs (s) |"
echo "|---|---|---|---|"
measure "export CSV (-o clients.csv)" "" "$tool" --file register.xml export -o clients.csv
measure "export CSV to standard output" "" "$tool" --file register.xml export
measure "export CSV --order Cidade" "" "$tool" --file register.xml export --order Cidade -o ordered.csv
measure "export XLSX (-o clients.xlsx)" "" "$tool" --file register.xml export -o clients.xlsx
measure "export CSV --separator ';' --encoding windows-1252" "" "$tool" --file register.xml export \
  --separator ';' --encoding windows-1252 -o excel.csv
measure "import --dry-run of the export" "" "$tool" --file copy.xml import clients.csv --dry-run
measure "import of the export into a new register" "rm -f copy.xml" "$tool" --file copy.xml import clients.csv
measure "the same, --keep-duplicates" "rm -f copy.xml" "$tool" --file copy.xml import clients.csv --keep-duplicates
measure "import of the export as ';' and Windows-1252" "rm -f copy.xml" "$tool" --file copy.xml import excel.csv
measure "export ODS (-o clients.ods)" "" "$tool" --file register.xml export -o clients.ods
measure "import of the XLSX export into a new register" "rm -f copy.xml" "$tool" --file copy.xml import clients.xlsx
measure "import of the ODS export into a new register" "rm -f copy.xml" "$tool" --file copy.xml import clients.ods
# The same clients as LibreOffice Calc saves them (shared strings in its XLSX).
if command -v soffice >/dev/null; then
  for format in xlsx ods; do
    soffice -env:UserInstallation="file://$work/lo-profile" --headless --infilter=CSV:44,34,76,1 \
      --convert-to "$format" --outdir "$work/lo" clients.csv >/dev/null 2>&1
    measure "import of LibreOffice's $format into a new register" "rm -f copy.xml" \
      "$tool" --file copy.xml import "lo/clients.$format"
  done
fi
head -n 1001 clients.csv >small.csv
measure "import of 1000 clients into the large register" "cp register.xml large.xml" \
  "$tool" --file large.xml import small.csv

echo
rm -f copy.xml
"$tool" --file copy.xml import clients.csv --keep-duplicates >/dev/null
"$tool" --file copy.xml export -o again.csv >/dev/null
if cmp -s clients.csv again.csv; then
  echo "Round trip: the imported register exports the same $(wc -c <clients.csv) bytes (cmp)."
else
  echo "Round trip: the exports DIFFER"; cmp clients.csv again.csv || true; exit 1
fi
echo "Sizes: clients.csv $(du -h clients.csv | cut -f1), clients.xlsx $(du -h clients.xlsx | cut -f1)," \
  "clients.ods $(du -h clients.ods | cut -f1), copy.xml $(du -h copy.xml | cut -f1)"
