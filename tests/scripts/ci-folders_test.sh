#!/usr/bin/env bash
# CI (.ci/run) keeps its settings to folders of its own. Run with stand-ins
# for make (which prints what it would run: make -n), cmake, bash and python3
# (which record their arguments), no command it gives names a folder of a
# contributor's own make targets, every folder it configures, the clang
# builds' as well, treats warnings as errors, every ctest run fails when it
# selects no test, and each test source is compiled alone in a folder of
# CI's.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log="$work/commands"
real_bash=$(command -v bash)
mkdir "$work/bin"
printf '#!/bin/sh\n%s -n "$@" >>"%s"\n' "$(command -v make)" "$log" >"$work/bin/make"
printf '#!/bin/sh\necho "cmake $*" >>"%s"\n' "$log" >"$work/bin/cmake"
printf '#!/bin/sh\necho "bash $*" >>"%s"\n' "$log" >"$work/bin/bash"
printf '#!/bin/sh\necho "python3 $*" >>"%s"\n' "$log" >"$work/bin/python3"
chmod +x "$work/bin"/*

if ! env -u BUILD -u CI_BUILD -u CMAKE_ARGS -u MAKEFLAGS -u MFLAGS -u MAKELEVEL PATH="$work/bin:$PATH" "$real_bash" "$root/.ci/run" >"$work/out" 2>&1; then
  echo "FAILED: .ci/run with stand-ins failed:"
  cat "$work/out"
  exit 1
fi

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
# A word naming one of the make targets' own folders, alone, as a path's
# last part or first part, or as a setting's value.
own='^([^=]*=|.*/)?(build|build-asan|build-tsan|build-fuzz|build-portable)(/.*)?$'
clang_configured=0
ctest_runs=0
alone_checked=0
# Without -r, read joins the lines make continues with a backslash.
# shellcheck disable=SC2162
while read line; do
  for word in $line; do
    [[ "$word" =~ $own ]] && fail "names a contributor's folder ($word): $line"
  done
  if [[ " $line " == *" cmake "*"-S "* ]]; then
    [[ " $line " == *" -DBASALT_WERROR=ON "* ]] || fail "configures without -DBASALT_WERROR=ON: $line"
    [[ "$line" == *"CXX=clang++ "* ]] && clang_configured=1
  fi
  # make -n keeps a recipe's continued lines' tabs.
  if [[ "$line" =~ (^|[[:space:]])ctest[[:space:]] ]]; then
    ctest_runs=$((ctest_runs + 1))
    [[ "$line" =~ [[:space:]]--no-tests=error[[:space:]] ]] || fail "runs ctest without --no-tests=error: $line"
  fi
  [[ "$line" == "python3 scripts/check_unity.py --alone build-ci-"* ]] && alone_checked=1
done <"$log"
[ "$clang_configured" -eq 1 ] || fail "no clang build configured: $(cat "$log")"
[ "$ctest_runs" -gt 0 ] || fail "no ctest run: $(cat "$log")"
[ "$alone_checked" -eq 1 ] || fail "no folder of CI's checked for sources that compile alone: $(cat "$log")"

[ "$failures" -eq 0 ] && echo "CI's commands keep to its folders, fail on warnings and on empty test selections," \
  "and compile each test source alone"
exit $((failures > 0))
