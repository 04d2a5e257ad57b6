#!/usr/bin/env bash
# Runs every libFuzzer binary of a fuzz build over a copy of its seed corpus,
# each for SECONDS, or for FUZZ_RUNS inputs when that is set; any sanitizer
# report or crash fails the run.
#
# usage: run-fuzzers.sh [BUILD] [SECONDS]
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
# Fuzzers left out of the timed run, named in FUZZ_SKIP (they still replay
# their corpus in ctest).
skip=" ${FUZZ_SKIP-} "
# FUZZ_SEED and FUZZ_RUNS make a run repeatable (CI): the same mutations in
# the same order, and FUZZ_RUNS inputs whatever the machine's speed, so the
# run ends by its count and not by the time. Without FUZZ_RUNS each fuzzer
# explores for SECONDS.
bounds=(-max_total_time="$seconds")
what="for ${seconds}s"
if [ -n "${FUZZ_RUNS-}" ]; then
  bounds=(-runs="$FUZZ_RUNS")
  what="for $FUZZ_RUNS runs"
fi
[ -n "${FUZZ_SEED-}" ] && bounds+=(-seed="$FUZZ_SEED")
# Leaks inside system libraries that no input check of ours can avoid.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/tests/fuzz/lsan-suppressions.txt"
status=0
shopt -s nullglob
fuzzers=("$build"/*_fuzzer)
# A build that made no fuzzer would otherwise pass without a run.
if [ ${#fuzzers[@]} -eq 0 ]; then
  echo "run-fuzzers: no fuzzer in $build (configured with -DBASALT_FUZZ=ON and built?)" >&2
  exit 1
fi
for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer" _fuzzer)
  if [[ "$skip" == *" $name "* ]]; then
    echo "== skipping $name"; continue
  fi
  work=$(mktemp -d)
  if [ -d "$root/tests/fuzz/corpus/$name" ]; then
    cp -r "$root/tests/fuzz/corpus/$name/." "$work/"
  fi
  echo "== fuzzing $name $what"
  if ! "$fuzzer" "${bounds[@]}" -max_len=65536 -rss_limit_mb=2048 \
      -artifact_prefix="$build/$name-" "$work" > "$build/$name.log" 2>&1; then
    echo "fuzzer $name failed:"; tail -n 60 "$build/$name.log"; status=1
  else
    tail -n 1 "$build/$name.log"
  fi
  rm -rf "$work"
done
exit $status
