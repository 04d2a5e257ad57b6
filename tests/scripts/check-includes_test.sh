#!/usr/bin/env bash
# The layering check against small trees: each case puts one include line in
# one file and says whether the check must refuse it.
set -uo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-includes.sh"
failures=0

# case FILE LINE EXPECT(pass|fail)
case_() {
  local file=$1 line=$2 expect=$3 tree
  tree=$(mktemp -d)
  mkdir -p "$tree/core" "$(dirname "$tree/$file")"
  printf '#include <cstdint>\n%s\nint x;\n' "$line" > "$tree/$file"
  if bash "$check" "$tree" >/dev/null 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$expect" ]; then
    echo "FAILED: $file with '$line': expected $expect, got $got"
    failures=$((failures + 1))
  fi
  rm -rf "$tree"
}

case_ core/basalt/src/win/lang/A.cpp       '#include <SDL.h>'                 fail
case_ core/basalt/src/win/lang/A.cpp       '#include <SDL2/SDL_video.h>'      fail
case_ core/basalt/src/win/lang/A.h         '#  include <sys/stat.h>'          fail
case_ core/basalt/src/win/lang/A.cpp       '#include FT_FREETYPE_H'           fail
case_ core/basalt/src/win/lang/A.cpp       '#include "sqlite3.h"'             fail
case_ src/gamelib/GameLib.cpp              '#include <unistd.h>'              fail
case_ projects/guilib/GUIWidget.h          '#include <pthread.h>'             fail
case_ core/basalt/src/common/io/B.cpp      '#include <netinet/in.h>'          fail
case_ tests/core/basalt/src/X_test.cpp     '#include <signal.h>'              fail
case_ tests/support/Helper.h               '#include <fcntl.h>'               fail
case_ core/platform/sdl/Window.cpp         '#include <SDL.h>'                 pass
case_ core/platform/posix/File.cpp         '#include <sys/stat.h>'            pass
case_ core/platform/font/Font.cpp          '#include <ft2build.h>'            pass
case_ core/basalt/src/win/lang/A.cpp       '#include "platform/sdl/Window.h"' fail
case_ src/gamelib/GameLib.cpp              '#include "platform/posix/X.h"'    fail
case_ core/platform/sdl/Window.cpp         '#include "platform/sdl/WindowState.h"' pass
case_ tests/core/platform/sdl/W_test.cpp   '#include <unistd.h>'              pass
case_ bench/idle/bare.cpp                  '#include <SDL.h>'                 pass
case_ server/scores/Http.cpp               '#include <sys/socket.h>'          pass
case_ tests/server/scores/X_test.cpp       '#include <unistd.h>'              pass
case_ tests/serverless/X_test.cpp          '#include <unistd.h>'              fail
case_ core/basalt/src/win/lang/A.cpp       '#include "platform/System.h"'     pass
case_ core/basalt/src/win/lang/A.cpp       '#include <thread>'                pass
case_ core/basalt/src/win/lang/A.cpp       '// #include <unistd.h> is not here' pass

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "all cases as expected"
