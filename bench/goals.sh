#!/usr/bin/env bash
# Measures, in one sitting and from outside the program, every figure the
# whole program's goals name: on the project's registers and on the mixed
# shape (UTF-8, CRLF line ends with indentation, 20-character accented
# texts) at 1 and 3 million clients, the project's at 10 million, both 1
# million registers again held to CPUs 0 and 1 (`taskset -c 0,1`), and last
# the desk's start on a private PostgreSQL server at a million clients
# against psql's COPY (bench/server/server_bench.sh). Ends with the goals
# table of outside_bench (medians, each against its bound) and the desk's
# start against its bound.
#
#   bench/goals.sh [RUNS]            default 3 runs of every register
#
# OUTSIDE_BENCH_REGISTERS replaces the list of registers; OUTSIDE_BENCH_DATA
# is where the registers are generated once (up to 1.2 GB each). The build
# goes to build-bench/ (or $BENCH_BUILD_DIR), as for bench/run.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BENCH_BUILD_DIR:-$top/build-bench}
runs=${1:-3}
registers=${OUTSIDE_BENCH_REGISTERS:-1m,1m-mixed,3m,3m-mixed,10m,1m-2cpu,1m-mixed-2cpu}
jobs=${CADASTRO_JOBS:-$(nproc)}
jobs=$(( jobs > 8 ? 8 : jobs ))

cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCADASTRO_BENCH=ON >/dev/null
cmake --build "$dir" -j "$jobs" --target outside_bench >/dev/null

echo "== outside_bench --registers $registers --runs $runs"
"$dir/bin/outside_bench" --bin "$dir/bin" ${OUTSIDE_BENCH_DATA:+--data "$OUTSIDE_BENCH_DATA"} \
  --registers "$registers" --runs "$runs" | tee "$dir/goals-outside.md"

echo
echo "== the desk's start on the server (server_bench.sh 1m $runs, 2 desks of 100 posts)"
CADASTRO_JOBS=$jobs BENCH_BUILD_DIR=$dir bash "$top/bench/server/server_bench.sh" 1m "$runs" 2 100 |
  tee "$dir/goals-server.txt"
ratio=$(sed -n 's/^window start to shown: .*, \([0-9.]*\)x the COPY$/\1/p' "$dir/goals-server.txt")
verdict=$(awk -v r="$ratio" 'BEGIN { print (r != "" && r <= 1.2) ? "met" : "**missed**" }')
echo
echo "| desk window start / psql COPY, 1M on the server | ${ratio:-–}× (≤ 1.2×: $verdict) |"
