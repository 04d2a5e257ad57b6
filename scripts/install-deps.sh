#!/usr/bin/env bash
# Installs the Debian packages a purpose needs; each purpose takes the ones
# before it:
#   run    the game built and played (`make run`, `make install`, `make package`)
#   test   what the tests and CI need besides (`make test`)
#   bench  the benchmarks' yardsticks and tools (`make bench`)
# Idempotent: packages already present are left alone, apt is touched only when
# something is missing. The servers the tests and benchmarks start themselves
# (PostgreSQL, nginx) are not left running as the system's: no PostgreSQL
# cluster is made, neither is started while installing, and nginx is not
# started at boot.
#
# usage: install-deps.sh [run|test|bench]   (run by default)
set -euo pipefail

purpose=${1:-run}
case "$purpose" in
run | test | bench) ;;
*)
  echo "install-deps: unknown purpose $purpose (run, test or bench)" >&2
  exit 2
  ;;
esac

packages=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev lzma-dev
  libogg-dev libvorbisidec-dev libspeex-dev
  libsdl2-dev libfreetype-dev fonts-dejavu-core libsqlite3-dev
  # Xlib's header, for the display's loss under SDL's X11 back end
  libx11-dev
  # static archives the program links (FreeType's own dependencies)
  libbrotli-dev libbz2-dev
  # the default game data generator (run with /usr/bin/python3)
  python3 python3-pil
)
if [ "$purpose" != run ]; then
  packages+=(
    googletest libgtest-dev
    # test fixtures (7z also makes the data's 7z build) and the headless x11
    # check (openbox: full screen wants a window manager, and the taps test
    # taps under one; xprop and xwininfo read the window's icon and state;
    # xdotool taps the game's window as a pointer does)
    p7zip-full zip xvfb xauth vorbis-tools openbox x11-utils xdotool
    # the sanitizer builds and fuzzing; lld links the test programs
    clang libclang-rt-dev lld
    # the formatting check
    clang-format
    # the score server: Boost (Beast's HTTP parser and Asio's event loop,
    # headers alone), PostgreSQL's client, libsodium (the keyed hash of the
    # SQLite store's row cache), and the PostgreSQL server its tests start
    libboost1.81-dev libpq-dev libsodium-dev postgresql
    # installing and packaging: the desktop entry's and AppStream record's
    # validators, dpkg-shlibdeps for the packages' dependencies, lintian; the
    # score server's unit checked (systemd-analyze) and started in a
    # container (systemd-nspawn)
    desktop-file-utils appstream dpkg-dev lintian systemd systemd-container
  )
fi
if [ "$purpose" = bench ]; then
  packages+=(
    # benchmark yardsticks, instruction counts and profiles; the score
    # server's yardstick and load
    libpixman-1-dev libxmp-dev valgrind linux-perf nginx wrk
  )
fi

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
installing() {
  [[ " ${missing[*]} " == *" $1 "* ]]
}

# PostgreSQL's packages make a cluster named main and start it unless told
# not to; the tests make clusters of their own.
if installing postgresql; then
  $sudo mkdir -p /etc/postgresql-common/createcluster.d
  echo 'create_main_cluster = false' | $sudo tee /etc/postgresql-common/createcluster.d/no-main-cluster.conf >/dev/null
fi
# While installing, a policy layer refuses to start these servers (their
# packages start them through invoke-rc.d or deb-systemd-invoke); a machine
# with a policy of its own keeps it.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  $sudo tee "$policy" >/dev/null <<'EOF'
#!/bin/sh
case "$1" in nginx | nginx.service | postgresql | postgresql*.service) exit 101 ;; esac
exit 0
EOF
  $sudo chmod 755 "$policy"
  trap '$sudo rm -f "$policy"' EXIT
fi

export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

# nginx's package enables it at boot; the benchmark starts one of its own.
if installing nginx; then
  if command -v systemctl >/dev/null; then
    $sudo systemctl disable --quiet nginx.service || true
  else
    $sudo update-rc.d nginx disable >/dev/null 2>&1 || true
  fi
fi
