#!/usr/bin/python3
"""The Debian packages built by `cpack -G DEB` in the build folder, the game's
and, where the build has the score server, the server's: each holds what
layout.py lists, its version (the changelog's) is the AppStream record's
latest release, its dependencies are computed from its program's libraries,
its description reads as written, and lintian, where it is installed,
reports neither an error nor a warning.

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
# name: (its files below the root, what its Depends must name, its conffiles)
PACKAGES = {
    # Computed by dpkg-shlibdeps from the program (SDL2 and the libraries the
    # build folder's program bundles), and the fonts, which are no library.
    'cubematch': (['usr/' + f for f in layout.files()],
                  ('libc6', 'libsdl2-2.0-0', 'libpng16-16', 'zlib1g', 'libfreetype6', 'libsqlite3-0',
                   'fonts-dejavu-core'),
                  ''),
    'cubematch-scores': (layout.server_files(),
                         ('libc6', 'libboost-url1.81.0', 'libpq5', 'libsqlite3-0'),
                         '/etc/default/cubematch-scores\n'),
}


def field(deb, name):
    return subprocess.run(['dpkg-deb', '--field', deb, name], capture_output=True, text=True).stdout


def check(deb, name, release, problems):
    files, depends, conffiles = PACKAGES[name]
    listing = subprocess.run(['dpkg-deb', '--contents', deb], capture_output=True, text=True, check=True).stdout
    have = sorted(line.split()[5][len('./'):] for line in listing.splitlines() if not line.startswith('d'))
    if have != sorted(files):
        problems.append(f'{name} holds {have}, expected {sorted(files)}')
    version = field(deb, 'Version').strip()
    if version != release:
        problems.append(f'{name} is version {version}, the AppStream record\'s latest release {release}')
    found = field(deb, 'Depends')
    names = {d.split()[0] for d in found.replace('|', ',').split(',') if d.strip()}
    for dependency in depends:
        if dependency not in names:
            problems.append(f'{name}: Depends: {found.strip()!r} lacks {dependency}')
    # A line of the extended description starting with ";" is a CMake list's.
    description = field(deb, 'Description')
    if re.search(r'^\s*;', description, re.M):
        problems.append(f'{name}: a line of the description starts with ";": {description!r}')
    with tempfile.TemporaryDirectory() as control:
        subprocess.run(['dpkg-deb', '--control', deb, control], check=True)
        path = os.path.join(control, 'conffiles')
        have = open(path).read() if os.path.exists(path) else ''
        if have != conffiles:
            problems.append(f'{name}: conffiles {have!r}, expected {conffiles!r}')


def lint(debs, problems):
    """lintian over the packages at once (it takes some seconds to start)."""
    if not shutil.which('lintian'):
        print('lintian is not installed: the packages are not checked by it')
        return
    run = subprocess.run(['lintian', '--fail-on', 'error,warning', '--tag-display-limit', '0'] + debs,
                         capture_output=True, text=True)
    print(run.stdout, end='')
    if run.returncode != 0:
        found = [line for line in run.stdout.splitlines() if line.startswith(('E:', 'W:'))]
        problems.append(f'lintian reports errors or warnings (status {run.returncode}): {found} {run.stderr.strip()}')


def main():
    problems = []
    with open(os.path.join(layout.SOURCE, 'dist', layout.APP_ID + '.metainfo.xml')) as f:
        release = re.search(r'<release version="([^"]+)"', f.read()).group(1)
    expected = {'cubematch'}
    if os.path.exists(os.path.join(BUILD, 'cubematch-scores')):
        expected.add('cubematch-scores')
    with tempfile.TemporaryDirectory() as out:
        subprocess.run(['cpack', '-G', 'DEB', '-B', out], cwd=BUILD, check=True, stdout=subprocess.DEVNULL)
        debs = {field(deb, 'Package').strip(): deb for deb in glob.glob(os.path.join(out, '*.deb'))}
        if set(debs) != expected:
            problems.append(f'cpack made {sorted(debs)}, expected {sorted(expected)}')
        # The game's file name is as it always was: scripts and pages name it.
        arch = subprocess.run(['dpkg', '--print-architecture'], capture_output=True, text=True).stdout.strip()
        if 'cubematch' in debs and os.path.basename(debs['cubematch']) != f'cubematch_{release}_{arch}.deb':
            problems.append(f'the game\'s package is {os.path.basename(debs["cubematch"])}')
        for name in sorted(expected & set(debs)):
            check(debs[name], name, release, problems)
        lint(sorted(debs.values()), problems)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
