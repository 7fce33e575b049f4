#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs every one of them: the engine's
# filter and ordering against SQLite, the packets, the client table, the grid,
# the whole program offscreen on registers of 4 rows to 1 million clients
# against a minimal Qt window and SQLite, and last the whole program as its
# user meets it (outside_bench: Xvfb, openbox, XTest, XDamage, inotify) on
# registers of 4 rows to 10 million clients. The whole-program figures end
# the output as Markdown tables (medians, ranges, ratios).
#
#   bench/run.sh [program_bench options]     e.g. --sizes 10k,100k --runs 3
#
# The build goes to build-bench/ (or $BENCH_BUILD_DIR); the generated
# registers are kept in its bench-data/ and made again only when missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BENCH_BUILD_DIR:-$top/build-bench}
jobs=$(nproc)
jobs=$(( jobs > 8 ? 8 : jobs ))

cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCADASTRO_BENCH=ON >/dev/null
wanted=(engine_bench packet_bench data_bench grid_bench program_bench outside_bench)
available=$(ninja -C "$dir" -t targets all | sed -n 's/^\([A-Za-z0-9_]*\): .*/\1/p' | sort -u)
targets=()
for t in "${wanted[@]}"; do
  if grep -qx "$t" <<<"$available"; then targets+=("$t"); fi
done
cmake --build "$dir" -j "$jobs" --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
for t in "${targets[@]}"; do
  [ "$t" = program_bench ] || [ "$t" = outside_bench ] && continue
  echo
  echo "== $t"
  "$dir/bin/$t" --benchmark_counters_tabular=true
done

echo
echo "== program_bench"
"$dir/bin/program_bench" --data "$dir/bench-data" --work "$dir/bench-work" "$@"

# The big registers (up to 1.2 GB) are generated once, outside the tree:
# into $OUTSIDE_BENCH_DATA, else the benchmark's folder in the user's cache.
if printf '%s\n' "${targets[@]}" | grep -qx outside_bench; then
  echo
  echo "== outside_bench"
  "$dir/bin/outside_bench" --bin "$dir/bin" ${OUTSIDE_BENCH_DATA:+--data "$OUTSIDE_BENCH_DATA"}
fi
