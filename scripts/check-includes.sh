#!/usr/bin/env bash
# Layering check: only the platform layer (core/platform/) may include SDL,
# FreeType, SQLite or POSIX system headers, or the headers of its
# implementations (core/platform/sdl, posix, font). Every other source of the
# program and its tests reaches the system through the platform's interfaces
# in core/platform/; tests of core/platform may include whatever they test. Benchmarks and tools compare
# against or drive the bare libraries and are not checked, nor is the score
# server (server/), a program of its own, with its tests (tests/server/).
#
# usage: check-includes.sh [ROOT]   (default: the repository root)
# Prints each offending line as FILE:LINE: TEXT and fails when there is one.
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

forbidden='SDL[A-Za-z0-9_]*\.h|SDL2/|ft2build\.h|freetype/|FT_[A-Z0-9_]+_H|sqlite3(ext)?\.h'
forbidden+='|unistd\.h|pthread\.h|sys/[a-z0-9_/]+\.h|netinet/|arpa/|net/|poll\.h|dirent\.h|fcntl\.h'
forbidden+='|spawn\.h|dlfcn\.h|signal\.h|semaphore\.h|sched\.h|termios\.h|netdb\.h|pwd\.h|grp\.h|syslog\.h'
forbidden+='|ifaddrs\.h|sys/|linux/'
forbidden+='|platform/(sdl|posix|font)/'
pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*([<\"]($forbidden)|($forbidden))"

dirs=()
for d in core src projects tests; do
  [ -d "$d" ] && dirs+=("$d")
done
[ ${#dirs[@]} -eq 0 ] && exit 0

found=$(grep -rnE --include='*.c' --include='*.cc' --include='*.cpp' --include='*.h' --include='*.hpp' \
          "$pattern" "${dirs[@]}" \
        | grep -vE '^(core/platform|tests/core/platform|tests/server)/' || true)
if [ -n "$found" ]; then
  echo "Only core/platform/ may include system, SDL, FreeType or SQLite headers:" >&2
  echo "$found" >&2
  exit 1
fi
