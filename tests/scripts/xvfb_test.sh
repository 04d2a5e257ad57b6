#!/usr/bin/env bash
# The X server start-up the X11 check and the screen walk share
# (scripts/xvfb.sh): servers started at once each get a display of their own,
# the command's status comes back, the server is gone afterwards, and a
# server that cannot start fails the call at once, the command not run.
set -uo pipefail
source "$(cd "$(dirname "$0")/../.." && pwd)/scripts/xvfb.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Each command writes its display and whether the server's socket is there.
probe='n=${DISPLAY#:}; [ -S /tmp/.X11-unix/X$n ] && echo "$n" > "$1"'
for i in 1 2 3 4; do
  with_xvfb 320x240x16 "$work/log$i" bash -c "$probe" probe "$work/display$i" &
done
wait
seen=""
for i in 1 2 3 4; do
  if ! n=$(cat "$work/display$i" 2>/dev/null); then
    fail "server $i: no display with a socket ($(cat "$work/log$i"))"
    continue
  fi
  [[ " $seen " == *" $n "* ]] && fail "display :$n given twice"
  seen="$seen $n"
  [ -e "/tmp/.X11-unix/X$n" ] && fail "the server of display :$n still runs"
done

with_xvfb 320x240x16 "$work/log" bash -c 'exit 3'
status=$?
[ "$status" -eq 3 ] || fail "the command's status 3 came back as $status"

out=$(with_xvfb 0x0x99 "$work/log" touch "$work/ran" 2>&1)
status=$?
[ "$status" -ne 0 ] || fail "a server that cannot start did not fail the call"
[[ "$out" == "Xvfb did not start (screen 0x0x99):"* ]] || fail "unexpected message: $out"
[ ! -e "$work/ran" ] || fail "the command ran without a server"

[ "$failures" -eq 0 ] && echo "xvfb start-up: all cases pass"
exit $((failures > 0))
