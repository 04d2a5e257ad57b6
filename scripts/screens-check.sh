#!/usr/bin/env bash
# Runs the scripted walk through the game's screens on a real X server
# (Xvfb) with the x11 video driver, saving one PNG per step into
# <build>/screens/ (named walk-<device>-<step>.png, beside the pictures other
# tests paint there) as read back from the window. Fails when the walk fails
# (a step showed the wrong screen) or when a saved picture is blank (one
# colour throughout) or missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out="$build/screens"
mkdir -p "$out"
rm -f "$out"/walk-*.png
xvfb-run -a -s "-screen 0 1024x768x24" \
  env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy BASALT_RUNTIME_DIR="$(mktemp -d)" \
  WALK_SCREENS="$(cd "$out" && pwd)" \
  "$build/game_tests" --gtest_filter='*ScreenWalk*' --gtest_brief=1
py=python3
[ -x /usr/bin/python3 ] && py=/usr/bin/python3
"$py" - "$out" <<'EOF'
import pathlib, sys
from PIL import Image

folder = pathlib.Path(sys.argv[1])
shots = sorted(folder.glob('walk-*.png'))
if not shots:
    sys.exit(f'no screenshots in {folder}')
blank = []
for p in shots:
    with Image.open(p) as im:
        lo, hi = zip(*im.convert('RGB').getextrema())
        if lo == hi:
            blank.append(p.name)
if blank:
    sys.exit('blank screenshots: ' + ', '.join(blank))
print(f'{len(shots)} screenshots in {folder}, none blank')
EOF
