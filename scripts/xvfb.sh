# shellcheck shell=bash
# Sourced by the checks that need an X server of their own (x11-check.sh,
# screens-check.sh), and a window manager on it (x11-check.sh).
#
# with_xvfb SCREEN LOG COMMAND...: starts Xvfb with screen 0 as SCREEN
# (WIDTHxHEIGHTxDEPTH), its messages into LOG, runs COMMAND with DISPLAY
# naming it, then ends the server; returns COMMAND's status. The server picks
# a free display itself and tells it through -displayfd, so servers starting
# at once, ours or anyone's on the machine, never try the same one. A server
# that does not start, or names no display within XVFB_START_SECONDS (120
# unless set; only a server that hangs takes that long), fails the call with
# its messages on stderr, the command not run.
with_xvfb() {
  local screen=$1 log=$2 dir display="" server status=0 limit=${XVFB_START_SECONDS:-120} waited=0
  shift 2
  dir=$(mktemp -d)
  mkfifo "$dir/display"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" 2>"$log" &
  server=$!
  # The number comes once the server listens; the end of the pipe if it gave
  # up. read times out (status above 128) when the server says nothing.
  read -r -t "$limit" display <"$dir/display" || waited=$?
  rm -rf "$dir"
  if [ "$waited" -gt 128 ]; then
    kill -KILL "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    echo "Xvfb named no display within $limit s (screen $screen):" >&2
    cat "$log" >&2
    return 1
  fi
  if [ -z "$display" ]; then
    wait "$server" 2>/dev/null || true
    echo "Xvfb did not start (screen $screen):" >&2
    cat "$log" >&2
    return 1
  fi
  DISPLAY=":$display" "$@" || status=$?
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  return $status
}

# with_wm LOG COMMAND...: runs COMMAND with a window manager (openbox) on
# DISPLAY, its messages into LOG, then ends it; returns COMMAND's status. The
# manager tells through a pipe once it manages the screen; one that ends
# before that, or says nothing within XVFB_START_SECONDS, fails the call
# with its messages on stderr, the command not run.
with_wm() {
  local log=$1 dir ready="" wm status=0 limit=${XVFB_START_SECONDS:-120} waited=0
  shift
  dir=$(mktemp -d)
  mkfifo "$dir/ready"
  # The manager holds the pipe open as well, so that its end ends the wait.
  openbox --sm-disable --startup "sh -c 'echo ready >$dir/ready'" 3>"$dir/ready" >"$log" 2>&1 &
  wm=$!
  read -r -t "$limit" ready <"$dir/ready" || waited=$?
  rm -rf "$dir"
  if [ "$ready" != ready ]; then
    kill -KILL "$wm" 2>/dev/null || true
    wait "$wm" 2>/dev/null || true
    if [ "$waited" -gt 128 ]; then
      echo "the window manager was not ready within $limit s:" >&2
    else
      echo "the window manager did not start:" >&2
    fi
    cat "$log" >&2
    return 1
  fi
  "$@" || status=$?
  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
  return $status
}
