# shellcheck shell=bash
# Sourced by the checks that run test programs with a GoogleTest filter
# (x11-check.sh, screens-check.sh). GoogleTest passes a run whose filter
# selects no test, so a suite renamed would make such a check always pass.
#
# require_selected FILTER PROGRAM...: fails, naming the pattern, when a
# pattern of FILTER (its patterns before a '-', split by ':') selects no test
# of any PROGRAM, or when a PROGRAM cannot list its tests.
require_selected() {
  local filter=$1 pattern program listed found
  shift
  local -a patterns
  IFS=: read -r -a patterns <<<"${filter%%-*}"
  for pattern in "${patterns[@]}"; do
    found=0
    for program in "$@"; do
      if ! listed=$("$program" --gtest_list_tests --gtest_filter="$pattern"); then
        echo "${0##*/}: $program could not list its tests" >&2
        return 1
      fi
      # A test is listed indented below its suite.
      grep -q '^  ' <<<"$listed" && found=1
    done
    if [ "$found" -eq 0 ]; then
      echo "${0##*/}: the filter $pattern selects no test of $*" >&2
      return 1
    fi
  done
}
