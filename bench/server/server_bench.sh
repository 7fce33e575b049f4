#!/usr/bin/env bash
# The register on a private PostgreSQL server (fsync on, as an office's
# would be), measured from outside as a user meets it:
#  - push of a register of CLIENTS clients and pull back, byte for byte but
#    for the parameters that record where the pulled copy came from;
#  - the start at CLIENTS clients: the desk's load alone, and the window from
#    its process start to its window shown on a virtual screen, each against
#    psql's COPY of the same rows to /dev/null, all fresh processes in the
#    same sitting;
#  - the post round trip of one desk on that register;
#  - DESKS desks (processes) posting POSTS changes each at once: the time a
#    post, and every change present once in the log.
#
#   bench/server/server_bench.sh [CLIENTS] [RUNS] [DESKS] [POSTS]   defaults: 1m 5 10 1000
#
# Builds Release into build-bench/ (or $BENCH_BUILD_DIR); the server and the
# files go to its bench-server/.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
dir=${BENCH_BUILD_DIR:-$top/build-bench}
clients=${1:-1m}
runs=${2:-5}
desks=${3:-10}
posts=${4:-1000}
jobs=${CADASTRO_JOBS:-$(nproc)}

cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCADASTRO_BENCH=ON >/dev/null
cmake --build "$dir" -j "$jobs" --target cadastro cadastro-tool make_clients server_desk_bench server_load_bench >/dev/null
bin=$dir/bin
work=$dir/bench-server
rm -rf "$work"
mkdir -p "$work"
cd "$work"
pg=$work/pg
server=$top/tests/server/private_server.sh
XVFB_PID= WM_PID=
trap '[ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null; [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
      bash "$server" stop "$pg" >/dev/null 2>&1 || true' EXIT
PG_FSYNC=on bash "$server" start "$pg"
psql -X -q -h "$pg/s" -U postgres -d postgres -c "CREATE DATABASE big OWNER cadastro_admin" \
  -c "CREATE DATABASE desks OWNER cadastro_admin"
admin() { echo "host=$pg/s dbname=$1 user=cadastro_admin"; }
desk() { echo "host=$pg/s dbname=$1 user=desk_ana"; }
"$bin/cadastro-tool" --server "$(admin big)" init >/dev/null
"$bin/cadastro-tool" --server "$(admin desks)" init >/dev/null

# median of the numbers on standard input; "min–max" of them.
median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
range() { sort -g | awk 'NR==1{lo=$1} {hi=$1} END {print lo "–" hi}'; }
now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }

"$bin/make_clients" "$clients" xml register.xml >/dev/null
echo "register.xml: $(du -h register.xml | cut -f1), $("$bin/cadastro-tool" --file register.xml check | sed -n 's/^  clients: *//p') clients"

t0=$(now)
"$bin/cadastro-tool" --server "$(admin big)" push register.xml >/dev/null
t1=$(now)
"$bin/cadastro-tool" --server "$(desk big)" pull -o back.xml >/dev/null
t2=$(now)
sed -e '/^<params>$/,/^<\/params>$/c\<params/>' back.xml | cmp -s register.xml - &&
  same="byte for byte the same (its origin's parameters aside)" || same="DIFFERENT"
printf 'push %.2f s, pull %.2f s; the pulled register is %s\n' "$(calc "$t1 - $t0")" "$(calc "$t2 - $t1")" "$same"
psql -X -q -h "$pg/s" -U postgres -d big -c "VACUUM ANALYZE" >/dev/null

# The start. Baseline: psql's COPY of the same rows to /dev/null.
copy=() load=() window=()
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
XVFB_PID=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
openbox >/dev/null 2>&1 &
WM_PID=$!
sleep 1
for _ in $(seq "$runs"); do
  a=$(now)
  psql -X -q -h "$pg/s" -U desk_ana -d big -c "COPY cadastro.rows TO STDOUT" >/dev/null
  b=$(now)
  copy+=("$(calc "$b - $a")")
  load+=("$("$bin/server_load_bench" "$(desk big)" | cut -d' ' -f1)")
  a=$(now)
  QT_QPA_PLATFORM=xcb "$bin/cadastro" --server "$(desk big)" >/dev/null 2>&1 &
  app=$!
  # xdotool's own --sync looks only every half second.
  until xdotool search --all --onlyvisible --pid "$app" --name '^Cadastro de Clientes$' >/dev/null 2>&1; do
    kill -0 "$app" 2>/dev/null || { echo "the window did not start"; exit 1; }
    sleep 0.01
  done
  b=$(now)
  window+=("$(calc "$b - $a")")
  kill -KILL "$app" 2>/dev/null; wait "$app" 2>/dev/null || true
done
c=$(printf '%s\n' "${copy[@]}" | median)
l=$(printf '%s\n' "${load[@]}" | median)
w=$(printf '%s\n' "${window[@]}" | median)
printf 'psql COPY to /dev/null: %.3f s (%s)\n' "$c" "$(printf '%s\n' "${copy[@]}" | range)"
printf 'desk load (COPY, packet, ds_load): %.3f s (%s), %.2fx the COPY\n' "$l" "$(printf '%s\n' "${load[@]}" | range)" "$(calc "$l / $c")"
printf 'window start to shown: %.3f s (%s), %.2fx the COPY\n' "$w" "$(printf '%s\n' "${window[@]}" | range)" "$(calc "$w / $c")"

# One desk's post round trip on the large register.
"$bin/server_desk_bench" "$(desk big)" 0 200 >one.txt
printf 'post round trip at %s clients, one desk: median %.2f ms, 90%% %.2f ms, max %.2f ms\n' "$clients" \
  "$(median <one.txt | awk '{print $1/1000}')" \
  "$(sort -g one.txt | awk '{v[NR]=$1} END {print v[int(NR*0.9)]/1000}')" \
  "$(sort -g one.txt | tail -n1 | awk '{print $1/1000}')"

# Desks at once on a register of 10,000 clients.
"$bin/make_clients" 10k xml small.xml >/dev/null
"$bin/cadastro-tool" --server "$(admin desks)" push small.xml >/dev/null
before=$(psql -X -A -t -h "$pg/s" -U postgres -d desks -c "SELECT count(*) FROM cadastro.change_log")
pids=()
a=$(now)
for d in $(seq "$desks"); do
  user=desk_ana
  [ $((d % 2)) -eq 0 ] && user=desk_bia
  "$bin/server_desk_bench" "host=$pg/s dbname=desks user=$user" "$d" "$posts" >"desk$d.txt" &
  pids+=($!)
done
failed=0
for p in "${pids[@]}"; do wait "$p" || failed=1; done
b=$(now)
[ "$failed" -eq 0 ] || { echo "a desk failed"; exit 1; }
cat desk*.txt >all.txt
printf '%s desks x %s posts at once: %.2f s in all; a post: median %.2f ms, 90%% %.2f ms, max %.2f ms\n' \
  "$desks" "$posts" "$(calc "$b - $a")" "$(median <all.txt | awk '{print $1/1000}')" \
  "$(sort -g all.txt | awk '{v[NR]=$1} END {print v[int(NR*0.9)]/1000}')" \
  "$(sort -g all.txt | tail -n1 | awk '{print $1/1000}')"
read -r entries distinct < <(psql -X -A -t -F ' ' -h "$pg/s" -U postgres -d desks -c "
  SELECT count(*), count(DISTINCT mark) FROM (
    SELECT CASE WHEN l.kind = 1 THEN r.nome ELSE r.cidade END AS mark
    FROM cadastro.change_log l JOIN cadastro.rows r ON r.id = l.row_id WHERE l.seq > $before) s
  WHERE mark ~ '^d[0-9]+-[0-9]+\$'")
expected=$((desks * posts))
printf 'the log: %s new entries carrying %s distinct changes, of %s posted' "$entries" "$distinct" "$expected"
if [ "$entries" -eq "$expected" ] && [ "$distinct" -eq "$expected" ]; then echo ": every change once"; else echo ": MISMATCH"; exit 1; fi
