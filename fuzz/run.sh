#!/usr/bin/env bash
# Builds the fuzz targets with clang in <build dir> and runs each for a
# bounded time (FUZZ_SECONDS, default 60) on a copy of its seed corpus, all
# at once. Prints the executions per target; exits non-zero when any target
# reports a finding (a crash, a failed check, a leak, a timeout, or running
# out of memory). Findings are left in <build dir>/fuzz-work/<target>/.
set -euo pipefail
build=${1:?usage: fuzz/run.sh <build dir>}
seconds=${FUZZ_SECONDS:-60}
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
mkdir -p "$build"
build=$(cd "$build" && pwd)

targets=(fuzz_binary_packet fuzz_xml_packet fuzz_filter fuzz_table_ops fuzz_register_merge fuzz_csv_import fuzz_sheet_reader)

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCADASTRO_FUZZ=ON -DCADASTRO_GUI=OFF -DCADASTRO_BENCH=OFF >/dev/null
jobs=${CADASTRO_JOBS:-$(nproc)}
ninja -C "$build" -j "$(( jobs > 8 ? 8 : jobs ))" "${targets[@]}"

work=$build/fuzz-work
rm -rf "$work"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/$t/corpus" "$work/$t/findings"
  cp "$here/corpus/$t/"* "$work/$t/corpus/"
  dict=()
  name=${t#fuzz_}
  if [ -f "$here/$name.dict" ]; then dict=(-dict="$here/$name.dict"); fi
  "$build/bin/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$work/$t/findings/" "${dict[@]}" \
    "$work/$t/corpus" >"$work/$t/log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t/log" | tail -1)
  findings=$(find "$work/$t/findings" -type f | wc -l)
  echo "$t: ${executions:-?} executions, exit status $status, $findings finding(s)"
  if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    failed=1
    tail -n 40 "$work/$t/log"
    find "$work/$t/findings" -type f
  fi
done
exit $failed
