#!/usr/bin/env bash
# The desktop entry and the AppStream record pass their validators with no
# error or warning (hints and infos are allowed).
# usage: validators_test.sh DIST/APP_ID   (the two files are APP_ID.desktop
# and APP_ID.metainfo.xml)
set -uo pipefail
base=$1
failures=0
check() {
  local name=$1 out status
  shift
  out=$("$@" 2>&1)
  status=$?
  echo "$out"
  if [ "$status" -ne 0 ] || grep -E '^(E|W): |: (error|warning): ' <<<"$out" >/dev/null; then
    echo "FAILED: $name (status $status)"
    failures=$((failures + 1))
  fi
}
check desktop-file-validate desktop-file-validate "$base.desktop"
check appstreamcli appstreamcli validate --no-net "$base.metainfo.xml"
exit $((failures > 0))
