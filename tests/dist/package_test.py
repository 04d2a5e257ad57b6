#!/usr/bin/python3
"""The Debian package built by `cpack -G DEB` in the build folder: it holds
what layout.py lists below /usr, its version (the changelog's) is the
AppStream record's latest release, its dependencies are computed from the
program's libraries, and lintian, where it is installed, reports no error.

usage: package_test.py BUILD
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

import layout

BUILD = sys.argv[1]
# Computed by dpkg-shlibdeps from the program (SDL2 and the libraries the
# build folder's program bundles), and the fonts, which are no library.
DEPENDS = ('libc6', 'libsdl2-2.0-0', 'libpng16-16', 'zlib1g', 'libfreetype6', 'libsqlite3-0', 'fonts-dejavu-core')


def main():
    problems = []
    with tempfile.TemporaryDirectory() as out:
        subprocess.run(['cpack', '-G', 'DEB', '-B', out], cwd=BUILD, check=True, stdout=subprocess.DEVNULL)
        debs = glob.glob(os.path.join(out, '*.deb'))
        if len(debs) != 1:
            print(f'cpack made {debs}, not one package')
            return 1
        deb = debs[0]
        listing = subprocess.run(['dpkg-deb', '--contents', deb], capture_output=True, text=True, check=True).stdout
        have = sorted(line.split()[5][len('./usr/'):] for line in listing.splitlines() if not line.startswith('d'))
        if have != layout.files():
            problems.append(f'the package holds {have}, expected {layout.files()}')
        version = subprocess.run(['dpkg-deb', '--field', deb, 'Version'], capture_output=True, text=True).stdout.strip()
        with open(os.path.join(layout.SOURCE, 'dist', layout.APP_ID + '.metainfo.xml')) as f:
            release = re.search(r'<release version="([^"]+)"', f.read()).group(1)
        if version != release:
            problems.append(f'the package is version {version}, the AppStream record\'s latest release {release}')
        depends = subprocess.run(['dpkg-deb', '--field', deb, 'Depends'], capture_output=True, text=True).stdout
        names = {d.split()[0] for d in depends.replace('|', ',').split(',') if d.strip()}
        for name in DEPENDS:
            if name not in names:
                problems.append(f'Depends: {depends.strip()!r} lacks {name}')
        if shutil.which('lintian'):
            lint = subprocess.run(['lintian', '--fail-on', 'error', '--tag-display-limit', '0', deb],
                                  capture_output=True, text=True)
            print(lint.stdout, end='')
            if lint.returncode != 0:
                problems.append(f'lintian reports errors (status {lint.returncode}): {lint.stderr.strip()}')
        else:
            print('lintian is not installed: the package is not checked by it')
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
