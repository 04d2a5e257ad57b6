#!/usr/bin/env bash
# Formatting check: every C and C++ source the repository tracks reads as
# clang-format makes it with the tree's .clang-format. Prints each file that
# differs and fails when there is one; `clang-format -i FILE` mends it.
#
# usage: check-format.sh [ROOT]   (default: the repository root)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"
command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed (scripts/install-deps.sh)"; exit 1; }

count=$(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' | wc -l)
# clang-format names each place that differs as FILE:LINE:COL: error: ...
bad=$(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' \
  | xargs -0 -P "$(nproc)" -n 24 clang-format --dry-run --Werror 2>&1 \
  | sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u || true)
for f in $bad; do
  echo "$f: not formatted (clang-format -i $f)"
done
n=$(printf '%s' "$bad" | grep -c . || true)
echo "check-format: $count files, $n not formatted"
[ "$n" -eq 0 ]
