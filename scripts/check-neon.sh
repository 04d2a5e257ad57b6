#!/usr/bin/env bash
# Compiles the raster core's and the mixer's NEON code paths for 64-bit ARM (clang,
# -fsyntax-only, warnings as errors). The machines that build and test here
# are x86-64, where those paths are never compiled otherwise. There is no ARM
# sysroot: the host's C and C++ headers stand in for one (with an empty
# gnu/stubs-32.h that the host's glibc headers ask for on a foreign target),
# which is enough to check our code, not to build it.
#
# usage: check-neon.sh [ROOT]   (default: the repository root)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "check-neon: clang++ is missing; skipped"
  exit 0
fi
gcc_version=$(g++ -dumpversion | cut -d. -f1)
multiarch=$(g++ -print-multiarch)
shim=$(mktemp -d)
trap 'rm -rf "$shim"' EXIT
mkdir -p "$shim/gnu"
: >"$shim/gnu/stubs-32.h"

flags=(--target=aarch64-linux-gnu -std=c++20 -Wall -Wextra -Wshadow -Werror -isystem "$shim"
  -isystem "/usr/include/c++/$gcc_version" -isystem "/usr/include/$multiarch/c++/$gcc_version"
  -isystem "/usr/include/$multiarch" -Icore)
# Each file with the NEON function that shows it took its NEON path.
checks=("core/basalt/src/raster/RasterIndexed.cpp neonKeyRow16"
  "core/basalt/src/soundlib/MixKernels.cpp neonAddSources")
for check in "${checks[@]}"; do
  read -r file marker <<<"$check"
  clang++ "${flags[@]}" -fsyntax-only "$file"
  # The preprocessed text goes to a file first: grep -q reading a pipe leaves
  # at the first match, and the compiler writing the rest would die of SIGPIPE.
  clang++ "${flags[@]}" -E "$file" -o "$shim/preprocessed.ii"
  if ! grep -q "$marker" "$shim/preprocessed.ii"; then
    echo "check-neon: $file compiled without its NEON path ($marker)" >&2
    exit 1
  fi
done
echo "check-neon: ${#checks[@]} file(s) compile for 64-bit ARM with their NEON paths"
