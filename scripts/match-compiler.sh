#!/usr/bin/env bash
# CMake takes a build folder's compiler when it first configures the folder
# and keeps it after, whatever CC and CXX say. When FOLDER was configured
# with another C++ compiler than CXX, this says so in one line and removes
# the folder's configuration (CMakeCache.txt, CMakeFiles/), so that the next
# configuration takes CXX; what was built there is rebuilt.
#
# usage: match-compiler.sh FOLDER CXX
set -euo pipefail
folder=$1 wanted=$2
cache="$folder/CMakeCache.txt"
[ -f "$cache" ] || exit 0
configured=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cache")
# Both by their real file: /usr/bin/clang++ and clang++ are one compiler.
resolve() {
  local path
  path=$(command -v "$1" 2>/dev/null) || path=$1
  realpath -m "$path"
}
if [ -n "$configured" ] && [ "$(resolve "$configured")" = "$(resolve "$wanted")" ]; then
  exit 0
fi
echo "$folder was configured with ${configured:-an unknown compiler}, not $wanted: configuring it again"
rm -rf "$cache" "$folder/CMakeFiles"
