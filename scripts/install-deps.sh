#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: packages already present are left alone, apt is touched only when
# something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev lzma-dev
  libogg-dev libvorbisidec-dev libspeex-dev
  libsdl2-dev libfreetype-dev fonts-dejavu-core libsqlite3-dev
  # Xlib's header, for the display's loss under SDL's X11 back end
  libx11-dev
  # static archives the program links (FreeType's own dependencies)
  libbrotli-dev libbz2-dev
  googletest libgtest-dev
  # the default game data generator (run with /usr/bin/python3)
  python3 python3-pil
  # test fixtures and the headless x11 check (openbox: full screen wants a window manager;
  # xprop and xwininfo read the window's icon and state)
  p7zip-full zip xvfb xauth vorbis-tools openbox x11-utils
  # the sanitizer builds and fuzzing; lld links the test programs
  clang libclang-rt-dev lld
  # the formatting check
  clang-format
  # the score server: its HTTP library and PostgreSQL's client, and the
  # PostgreSQL server its tests start
  libmicrohttpd-dev libpq-dev postgresql
  # installing and packaging: the desktop entry's and AppStream record's
  # validators, dpkg-shlibdeps for the package's dependencies, lintian
  desktop-file-utils appstream dpkg-dev lintian
  # benchmark yardsticks, and instruction counts; the score server's
  # yardstick and load
  libpixman-1-dev libxmp-dev valgrind nginx wrk
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  if [ "$status" != 'install ok installed' ]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
