#!/usr/bin/env bash
# Profiles the score server under the benchmark's load, as PROFILE.md
# reports: the server on the last core of this shell's affinity set, with
# ROWS rows that scores_fill makes, and wrk with submit.lua on the others
# (MODE close: a connection per request; keep: connections kept; NEW the
# submissions in a hundred that are a new player's, 10 unless given).
#
#   profile.sh perf ROWS MODE [NEW]       where its time goes (perf, 10 s of load)
#   profile.sh strace ROWS MODE [NEW]     system calls a request (strace -c, the
#                                         whole load)
#   profile.sh pages ROWS MODE [NEW]      the store's reads, writes and syncs a
#                                         request (perf stat of pread64, pwrite64
#                                         and fdatasync, 30 s of load), and the
#                                         server's CPU a request
#   profile.sh callgrind ROWS MODE        instructions a request, and SQLite's share
#                                         (the server under callgrind, a light load)
#   profile.sh reads ROWS MODE [NEW]      reads that found nothing, reads and system
#                                         calls a request (perf stat's counts, a
#                                         moderate load of 20 connections, under
#                                         which a connection would be read before
#                                         its request came), and the server's CPU
#                                         a request
#
# Run it from the build folder (build/bench/scores/profile.sh ...); it needs
# wrk, taskset and the tool it is asked for.
set -euo pipefail
tool=${1:?usage: profile.sh perf|strace|pages|callgrind|reads ROWS MODE [NEW]}
rows=${2:?rows}
mode=${3:?close or keep}
new=${4:-10}
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$here/../.." && pwd)
cores=$(taskset -pc $$ | sed 's/.*: //')
last=$(python3 -c "import os; print(max(os.sched_getaffinity(0)))")
load=$(python3 -c "import os; print(','.join(map(str, sorted(os.sched_getaffinity(0))[:-1])))")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "affinity $cores: the server on core $last, the load on $load"
"$here/scores_fill" "$work/scores.db" "$rows"

seconds=10 connections=1000 wrapper=()
case $tool in
perf | strace) ;;
pages) seconds=30 ;;
reads) connections=20 ;;
callgrind)
  seconds=20 connections=20
  wrapper=(valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out")
  ;;
*) echo "profile.sh: no tool $tool" >&2 && exit 2 ;;
esac
taskset -c "$last" "${wrapper[@]}" "$build/cubematch-scores" --listen 127.0.0.1:0 --db "$work/scores.db" \
  --rate 0 --max-connections 4000 --max-connections-per-address 0 >"$work/out" 2>/dev/null &
server=$!
for _ in $(seq 600); do
  grep -q listening "$work/out" && break
  sleep 0.1
done
port=$(sed -n 's/^listening on 127\.0\.0\.1://p' "$work/out")
[ -n "$port" ] || { echo "profile.sh: the server did not start" >&2 && exit 1; }
observer=
if [ "$tool" = strace ]; then
  strace -c -f -p "$server" -o "$work/strace" &
  observer=$!
elif [ "$tool" = pages ]; then
  cpu_before=$(awk '{print $14 + $15}' "/proc/$server/stat")
  perf stat -e syscalls:sys_enter_pread64,syscalls:sys_enter_pwrite64,syscalls:sys_enter_fdatasync -p "$server" \
    -o "$work/pages" -- sleep $((seconds + 1)) &
  observer=$!
elif [ "$tool" = reads ]; then
  cpu_before=$(awk '{print $14 + $15}' "/proc/$server/stat")
  # A read that finds nothing returns EAGAIN (-11).
  perf stat -p "$server" -o "$work/reads" -e syscalls:sys_exit_recvfrom --filter 'ret == -11' \
    -e syscalls:sys_exit_recvfrom -e raw_syscalls:sys_enter -- sleep $((seconds + 1)) &
  observer=$!
fi
threads=$(tr ',' '\n' <<<"$load" | wc -l)
taskset -c "$load" wrk -t"$threads" -c"$connections" -d"${seconds}s" -s "$here/submit.lua" \
  "http://127.0.0.1:$port/" -- 1 "$rows" "$mode" "$new" >"$work/wrk" &
wrk=$!
if [ "$tool" = perf ]; then
  sleep 1
  perf record -F 999 -p "$server" -o "$work/perf.data" -- sleep $((seconds - 2)) 2>/dev/null
fi
wait "$wrk"
requests=$(sed -n 's/^ *\([0-9]*\) requests in.*/\1/p' "$work/wrk")
echo "$requests requests in $seconds s"
if [ "$tool" = pages ] || [ "$tool" = reads ]; then
  cpu=$(($(awk '{print $14 + $15}' "/proc/$server/stat") - cpu_before))
  echo "server CPU a request: $((cpu * 1000000 / $(getconf CLK_TCK) / requests)) µs"
  wait "$observer" || true
  observer=
fi
[ -z "$observer" ] || kill -INT "$observer"
kill -TERM "$server"
wait "$server" || true
case $tool in
perf)
  for sort in dso symbol; do
    perf report -i "$work/perf.data" --no-children --sort "$sort" --stdio 2>/dev/null |
      grep -E '^ +[0-9]' | sed 's/ *-* *-* *$//' | head -15
  done
  ;;
strace)
  wait "$observer" || true
  awk -v n="$requests" '$1 ~ /^[0-9.]+$/ && NF >= 5 {
      printf "%-16s %8.2f calls a request\n", $NF, $4 / n }' "$work/strace" | sort -k2 -nr | head -20
  ;;
pages)
  awk -v n="$requests" '/syscalls:/ { gsub(",", "", $1); sub("syscalls:sys_enter_", "", $2)
      printf "%-10s %6.3f calls a request\n", $2, $1 / n }' "$work/pages"
  ;;
reads)
  awk -v n="$requests" '/sys_exit_recvfrom|sys_enter/ { gsub(",", "", $1); v[i++] = $1 } END {
      printf "a request: %.2f reads that found nothing, %.2f reads, %.2f system calls\n", v[0] / n, v[1] / n, v[2] / n }' \
    "$work/reads"
  ;;
callgrind)
  callgrind_annotate --inclusive=yes --threshold=100 "$work/callgrind.out" >"$work/annotated"
  total=$(sed -n 's/^ *\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' "$work/annotated" | tr -d ,)
  sqlite=$(grep ':sqlite3_step ' "$work/annotated" | head -1 | sed 's/^ *\([0-9,]*\) .*/\1/' | tr -d ,)
  echo "instructions a request: $((total / requests)), in sqlite3_step: $((sqlite / requests))"
  ;;
esac
