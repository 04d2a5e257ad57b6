#!/usr/bin/env bash
# Runs the scripted walk through the game's screens on real X servers
# (Xvfb) with the x11 video driver: on a touch screen at 240x320 and 480x640
# and with keys only at 176x208 and 240x320, each in English and German, in
# four processes at once (gtest shards of the walks, WALK_SHARDS to change
# it), each on an X server of its own. Every step saves one
# PNG into <build>/screens/ as read back from the window, named
# walk-<device>-<size>-<language>-<step>.png (beside the pictures other tests
# paint there), and each walk writes the texts that do not fit into
# fit-<device>-<size>-<language>.txt; all of them are gathered in
# fit-violations.txt. Then one contact sheet per walk,
# contact-<device>-<size>-<language>.png, puts its steps side by side
# (scripts/walk-sheets.py).
# Fails when a walk fails (a step showed the wrong screen, or a text does
# not fit unless WALK_FIT=report) or when a saved picture is blank (one
# colour throughout) or missing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/xvfb.sh
source scripts/gtest-selection.sh
build=${1:-build}
out="$build/screens"
shards=${WALK_SHARDS:-4}
mkdir -p "$out"
rm -f "$out"/walk-*.png "$out"/contact-*.png "$out"/fit-*.txt
logs=$(mktemp -d)
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy WALK_SCREENS="$(cd "$out" && pwd)"
walks='*ScreenWalk*'
require_selected "$walks" "$build/game_tests"
# Each shard has an X server of its own: on a shared one the windows would
# take the focus from each other, and a program without it waits.
shard() {
  with_xvfb 1024x1536x24 "$logs/xvfb$1.log" env GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$1" \
    "$build/game_tests" --gtest_filter="$walks" --gtest_brief=1 >"$logs/shard$1.log" 2>&1
}
pids=()
for ((i = 0; i < shards; i++)); do
  shard "$i" &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
cat "$logs"/shard*.log
rm -rf "$logs"
py=python3
[ -x /usr/bin/python3 ] && py=/usr/bin/python3
"$py" scripts/walk-sheets.py "$out"
exit ${failed:-0}
