#!/usr/bin/env bash
# Library edges: every library, test program and fuzz target includes the
# headers of, and links, only the libraries it declares (see
# scripts/check_layers.py for the rules). What each declares comes from the
# build's own configuration: BUILD's layers.txt, refreshed by configuring
# BUILD again when it exists, else from a configuration in a scratch folder
# (seconds; nothing is compiled).
#
# usage: check-layers.sh [BUILD]   (default: build)
# Prints one line per offence (file, header, libraries) and fails when there
# is one; else what it checked.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build=${1:-"$root/build"}

if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" >/dev/null
else
  build=$(mktemp -d)
  trap 'rm -rf "$build"' EXIT
  cmake -S "$root" -B "$build" -G Ninja -DBASALT_BENCH=OFF >/dev/null
fi
python3 -B "$root/scripts/check_layers.py" "$build/layers.txt" "$root"
