#!/usr/bin/env bash
# Opens the device window on a real X server (Xvfb) and presents known frames
# through every display back end and driver, reading each back pixel for
# pixel: once on a 16-bit screen, where the raw frame buffer is RGB565, and
# once on a 24-bit one, where it is not; then, with a window manager,
# switches the window to full screen and back through each back end.
# Each program has an X server of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/xvfb.sh
source scripts/gtest-selection.sh
build=${1:-build}
filter='*DisplayKitTest.*:WindowTest.*:DisplayDriverTest.*:*EngineDrivers.*'
full_screen='*FullScreenTest.*'
require_selected "$filter" "$build/platform_tests" "$build/graphics_tests"
require_selected "$full_screen" "$build/platform_tests"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for depth in 16 24; do
  echo "== Xvfb, ${depth}-bit screen"
  for t in platform_tests graphics_tests; do
    with_xvfb "1024x768x${depth}" "$work/xvfb.log" \
      env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy BASALT_RUNTIME_DIR="$(mktemp -d -p "$work")" \
      "$build/$t" --gtest_filter="$filter" --gtest_brief=1
  done
  with_xvfb "1024x768x${depth}" "$work/xvfb.log" with_wm "$work/wm.log" \
    env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy BASALT_RUNTIME_DIR="$(mktemp -d -p "$work")" \
    "$build/platform_tests" --gtest_filter="$full_screen" --gtest_brief=1
done
