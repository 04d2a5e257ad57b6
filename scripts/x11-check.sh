#!/usr/bin/env bash
# Opens the device window on a real X server (Xvfb) and presents known frames
# through every display back end and driver, reading each back pixel for
# pixel: once on a 16-bit screen, where the raw frame buffer is RGB565, and
# once on a 24-bit one, where it is not.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
filter='*DisplayKitTest.*:WindowTest.*:DisplayDriverTest.*:*EngineDrivers.*'
for depth in 16 24; do
  echo "== Xvfb, ${depth}-bit screen"
  for t in platform_tests graphics_tests; do
    xvfb-run -a -s "-screen 0 1024x768x${depth}" \
      env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy BASALT_RUNTIME_DIR="$(mktemp -d)" \
      "$build/$t" --gtest_filter="$filter" --gtest_brief=1
  done
done
