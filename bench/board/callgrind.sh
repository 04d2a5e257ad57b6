#!/bin/sh
# Instruction counts of the board's moves under callgrind, stable where wall
# time is not: plays MOVES moves (default 100) of the move measurement and
# prints the instructions per move. Run from the build folder:
#   sh ../bench/board/callgrind.sh [MOVES]
set -e
moves=${1:-100}
out=$(mktemp -d)
valgrind --tool=callgrind --callgrind-out-file="$out/cg.out" ./bench/board/bench_board --callgrind "$moves" >/dev/null 2>"$out/log"
# Positions are gathered by playing before the measured moves; run once with
# zero moves to take that part off.
valgrind --tool=callgrind --callgrind-out-file="$out/cg0.out" ./bench/board/bench_board --callgrind 1 >/dev/null 2>>"$out/log"
total=$(callgrind_annotate "$out/cg.out" | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
base=$(callgrind_annotate "$out/cg0.out" | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
echo "board move: $(( (total - base) / (moves - 1) )) instructions per move ($moves moves, $total total)"
rm -rf "$out"
