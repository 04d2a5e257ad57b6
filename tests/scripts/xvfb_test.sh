#!/usr/bin/env bash
# The X server start-up the X11 check and the screen walk share
# (scripts/xvfb.sh): servers running at once each get a display of their own,
# the command's status comes back, each server has ended when the call
# returns, a server that cannot start fails the call at once and one that
# never names its display fails it at the time limit, the command not run.
set -uo pipefail
source "$(cd "$(dirname "$0")/../.." && pwd)/scripts/xvfb.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Whether the process PID that started at START (the 22nd field of its
# /proc stat, in clock ticks since boot) still runs: a process that ended
# leaves its number free for another, which starts later.
still_runs() {
  local line fields
  { read -r line <"/proc/$1/stat"; } 2>/dev/null || return 1
  read -ra fields <<<"${line##*) }"
  [ "${fields[19]}" = "$2" ]
}

# Each command writes its display and its server's process (the Xvfb its
# own shell started: number and start time) once the display's socket is
# there, then waits until all four have written, so that the four servers
# run at once.
cat >"$work/probe" <<'EOF'
out=$1
meet=$2
server=""
n=${DISPLAY#:}
[ -S "/tmp/.X11-unix/X$n" ] || exit 1
for stat in /proc/[0-9]*/stat; do
  { read -r line <"$stat"; } 2>/dev/null || continue
  read -ra fields <<<"${line##*) }"
  name=${line#*(}
  if [ "${name%)*}" = Xvfb ] && [ "${fields[1]}" = "$PPID" ]; then
    server="${line%% *} ${fields[19]}"
  fi
done
[ -n "$server" ] || exit 1
echo "$n $server" >"$meet/.$$" && mv "$meet/.$$" "$out"
for ((i = 0; i < 1200; i++)); do
  written=("$meet"/display*)
  [ "${#written[@]}" -ge 4 ] && break
  sleep 0.1
done
EOF
mkdir "$work/meet"
for i in 1 2 3 4; do
  with_xvfb 320x240x16 "$work/log$i" bash "$work/probe" "$work/meet/display$i" "$work/meet" &
done
wait
seen=""
for i in 1 2 3 4; do
  if ! { read -r n pid start <"$work/meet/display$i"; } 2>/dev/null; then
    fail "server $i: no display with a socket and a server ($(cat "$work/log$i"))"
    continue
  fi
  [[ " $seen " == *" $n "* ]] && fail "display :$n given twice"
  seen="$seen $n"
  still_runs "$pid" "$start" && fail "the server of display :$n (process $pid) still runs"
done

with_xvfb 320x240x16 "$work/log" bash -c 'exit 3'
status=$?
[ "$status" -eq 3 ] || fail "the command's status 3 came back as $status"

out=$(with_xvfb 0x0x99 "$work/log" touch "$work/ran" 2>&1)
status=$?
[ "$status" -ne 0 ] || fail "a server that cannot start did not fail the call"
[[ "$out" == "Xvfb did not start (screen 0x0x99):"* ]] || fail "unexpected message: $out"
[ ! -e "$work/ran" ] || fail "the command ran without a server"

# A server that hangs before it names its display: an Xvfb on PATH that
# sleeps under a name of its own.
hung="$work/hung/server"
mkdir "$work/hung"
printf '#!/usr/bin/env bash\nexec -a "%s" sleep 300\n' "$hung" >"$work/hung/Xvfb"
chmod +x "$work/hung/Xvfb"
# Into a file: a server left running would hold a pipe open.
(
  export PATH="$work/hung:$PATH" XVFB_START_SECONDS=1
  with_xvfb 320x240x16 "$work/log" touch "$work/ran"
) >"$work/out" 2>&1
status=$?
out=$(cat "$work/out")
[ "$status" -ne 0 ] || fail "a server that names no display did not fail the call"
[[ "$out" == "Xvfb named no display within 1 s (screen 320x240x16):"* ]] || fail "unexpected message: $out"
[ ! -e "$work/ran" ] || fail "the command ran without a display"
for cmdline in /proc/[0-9]*/cmdline; do
  { read -r -d '' name <"$cmdline"; } 2>/dev/null || continue
  [ "$name" = "$hung" ] && fail "the hung server still runs (${cmdline%/cmdline})"
done

[ "$failures" -eq 0 ] && echo "xvfb start-up: all cases pass"
exit $((failures > 0))
