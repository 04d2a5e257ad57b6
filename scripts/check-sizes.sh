#!/usr/bin/env bash
# Size check: no file under core/, src/, projects/, server/ or the tests'
# helpers (tests/support/, tests/server/scores/support/) over 800
# lines, apart from the files of pure data tables that scripts/check_sizes.py
# lists with their reasons, and no function there over 120. Needs no build.
#
# usage: check-sizes.sh [ROOT]   (default: the repository root)
# Prints one line per offence (file, function, lines) and fails when there is one.
set -euo pipefail
exec python3 -B "$(dirname "$0")/check_sizes.py" "${1:-"$(dirname "$0")/.."}"
