#!/usr/bin/env bash
# The sanitizer and fuzz builds' make targets on a folder configured before:
# one made with another compiler than the target's (GCC for the
# UndefinedBehaviorSanitizer build, clang for the others) is configured again from
# nothing, saying so in one line; one made with the target's keeps its
# configuration. cmake is a stand-in that records whether the folder still
# had its cache when the target configured it, and with which compiler.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# Nothing from a make this runs under (a JOBS or folder given to it).
unset MAKEFLAGS MFLAGS MAKELEVEL
cat >"$work/bin/cmake" <<'STANDIN'
#!/usr/bin/env bash
# Configuring (-S ... -B FOLDER): whether FOLDER has its cache, and CXX.
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  if [ "${args[i]}" = -B ]; then
    cache=gone
    [ -f "${args[i + 1]}/CMakeCache.txt" ] && cache=kept
    echo "$cache ${CXX-}" >"$STANDIN_LOG"
  fi
done
STANDIN
chmod +x "$work/bin/cmake"
export STANDIN_LOG="$work/configured"
failures=0

# case TARGET VARIABLE CACHED_COMPILER TARGET_COMPILER EXPECT(kept|gone)
case_() {
  local target=$1 variable=$2 cached=$3 wanted=$4 expect=$5 folder="$work/$1" out cache cxx said=no
  rm -rf "$folder" "$STANDIN_LOG"
  mkdir -p "$folder/CMakeFiles"
  echo "CMAKE_CXX_COMPILER:FILEPATH=$cached" >"$folder/CMakeCache.txt"
  # -o deps: the packages are not what this tries.
  out=$(PATH="$work/bin:$PATH" make -s -o deps -C "$root" "$target" "$variable=$folder" 2>&1)
  if ! read -r cache cxx <"$STANDIN_LOG"; then
    echo "FAILED: $target on a folder of $cached configured nothing: $out"
    failures=$((failures + 1))
    return
  fi
  [[ "$out" == *"$folder was configured with $cached, not $wanted: configuring it again"* ]] && said=yes
  if [ "$cache" != "$expect" ] || [ "$cxx" != "$wanted" ] || { [ "$expect" = gone ] && [ "$said" = no ]; }; then
    echo "FAILED: $target on a folder of $cached: cache $cache with ${cxx:-no CXX}, expected $expect" \
      "with $wanted; it said: $out"
    failures=$((failures + 1))
  fi
}

case_ asan-build ASAN_BUILD /usr/bin/g++ clang++ gone
case_ ubsan-gcc-build UBSAN_BUILD /usr/bin/clang++ g++ gone
case_ tsan-build TSAN_BUILD /usr/bin/g++ clang++ gone
case_ fuzz-build FUZZ_BUILD /usr/bin/c++ clang++ gone
case_ asan-build ASAN_BUILD "$(command -v clang++)" clang++ kept
case_ ubsan-gcc-build UBSAN_BUILD "$(command -v g++)" g++ kept
case_ tsan-build TSAN_BUILD "$(command -v clang++)" clang++ kept

[ "$failures" -eq 0 ] && echo "the sanitizer and fuzz builds' folders: all cases pass"
exit $((failures > 0))
