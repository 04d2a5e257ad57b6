#!/usr/bin/env bash
# Removes what the last `make install` from a build folder laid down: the
# files its manifest lists and the game's own folders, below the DESTDIR
# that install used. The manifest's paths leave the DESTDIR out, so it is
# recorded beside it (install_destdir.txt); a DESTDIR given here that is not
# that one is refused, as is a manifest written since (by a `cmake --install`
# of its own, whose DESTDIR nobody recorded).
#
# usage: uninstall.sh BUILD [DESTDIR]   (DESTDIR only when one was given, even empty)
set -euo pipefail
build=$1
manifest=$build/install_manifest.txt
record=$build/install_destdir.txt
fail() {
  echo "uninstall: $*" >&2
  exit 1
}
[ -f "$manifest" ] || fail "no $manifest: nothing was installed from $build"
if [ ! -f "$record" ] || [ "$manifest" -nt "$record" ]; then
  fail "$manifest was not written by make install, so its DESTDIR is unknown: remove its files by hand"
fi
destdir=$(cat "$record")
if [ $# -ge 2 ] && [ "$2" != "$destdir" ]; then
  fail "DESTDIR=$2 given, but the installation from $build was made with DESTDIR=$destdir: give that one or none"
fi
folders=()
while IFS= read -r file || [ -n "$file" ]; do  # the last line has no newline
  rm -fv -- "$destdir$file"
  case $file in */game.dat | */copyright) folders+=("$destdir${file%/*}") ;; esac
done <"$manifest"
for folder in "${folders[@]}"; do
  [ ! -d "$folder" ] || rmdir --ignore-fail-on-non-empty -- "$folder"
done
rm -f -- "$manifest" "$record"
