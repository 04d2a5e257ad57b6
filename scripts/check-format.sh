#!/usr/bin/env bash
# Formatting check: every C and C++ source the repository tracks reads as
# clang-format makes it with the tree's .clang-format. Prints each file that
# differs and fails when there is one; `clang-format -i FILE` mends it.
#
# usage: check-format.sh [ROOT]   (default: the repository root)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

mapfile -t files < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
bad=()
for f in "${files[@]}"; do
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
    bad+=("$f")
  fi
done
for f in "${bad[@]}"; do
  echo "$f: not formatted (clang-format -i $f)"
done
echo "check-format: ${#files[@]} files, ${#bad[@]} not formatted"
[ ${#bad[@]} -eq 0 ]
