#!/usr/bin/python3
"""`make uninstall` removes what `make install` laid down, below the DESTDIR
that install was staged under, and nothing else: run on a small project of
its own (a build folder whose installation is a program and its data), so
that the game's own build folder and manifest are left alone. Its prefix is
a folder in a temporary "root" holding the same files as a system would:
an uninstall that went past the staging folder would remove them.

usage: uninstall_test.py SOURCE
"""
import os
import subprocess
import sys
import tempfile

SOURCE = sys.argv[1]
FILES = ('games/cubematch', 'share/cubematch/game.dat')
PROJECT = '''cmake_minimum_required(VERSION 3.20)
project(fixture NONE)
file(WRITE ${CMAKE_BINARY_DIR}/cubematch "#!/bin/sh\\n")
file(WRITE ${CMAKE_BINARY_DIR}/game.dat "data\\n")
install(PROGRAMS ${CMAKE_BINARY_DIR}/cubematch DESTINATION games)
install(FILES ${CMAKE_BINARY_DIR}/game.dat DESTINATION share/cubematch)
add_custom_target(installable)
'''


def make(build, target, **variables):
    """`make TARGET` of the source's Makefile on the fixture's build folder,
    its set-up (`configure`: the packages, the build's configuration) taken as
    done; its status and stderr."""
    env = {k: v for k, v in os.environ.items() if k not in ('MAKEFLAGS', 'MFLAGS', 'MAKELEVEL', 'DESTDIR')}
    args = ['make', '-s', '-C', SOURCE, '-o', 'configure', target, f'BUILD={build}']
    args += [f'{k}={v}' for k, v in variables.items()]
    done = subprocess.run(args, env=env, capture_output=True, text=True, stdin=subprocess.DEVNULL)
    return done.returncode, done.stderr


def said(err):
    """What the uninstall said itself, apart from make's own line on a failure."""
    return [line for line in err.splitlines() if not line.startswith('make')]


def present(top):
    return [f for f in FILES if os.path.exists(os.path.join(top, f))]


def main():
    problems = []
    with tempfile.TemporaryDirectory() as root:
        build, stage, prefix = os.path.join(root, 'build'), os.path.join(root, 'stage'), os.path.join(root, 'usr')
        os.makedirs(build)
        with open(os.path.join(root, 'CMakeLists.txt'), 'w') as f:
            f.write(PROJECT)
        subprocess.run(['cmake', '-S', root, '-B', build, '-G', 'Ninja'], check=True, stdout=subprocess.DEVNULL)
        # The "system's" files, where the staged ones are headed.
        for f in FILES:
            os.makedirs(os.path.dirname(os.path.join(prefix, f)), exist_ok=True)
            open(os.path.join(prefix, f), 'w').close()
        staged = stage + prefix

        def install():
            status, err = make(build, 'install', PREFIX=prefix, DESTDIR=stage)
            if status != 0 or present(staged) != list(FILES):
                problems.append(f'make install: status {status}, {err!r}, staged {present(staged)}')

        # A DESTDIR other than the install's is refused in one line naming
        # both, and removes nothing anywhere.
        install()
        for other in (os.path.join(root, 'other'), ''):
            status, err = make(build, 'uninstall', DESTDIR=other)
            if status == 0 or len(said(err)) != 1 or stage not in err or f'DESTDIR={other} ' not in err:
                problems.append(f'uninstall DESTDIR={other!r}: status {status}, {err!r}')
            if present(staged) != list(FILES) or present(prefix) != list(FILES):
                problems.append(f'uninstall DESTDIR={other!r} removed files: staged {present(staged)}, '
                                f'system {present(prefix)}')
        # No DESTDIR, or the install's: the staged files and their folders go,
        # the system's stay.
        for given in ({}, {'DESTDIR': stage}):
            status, err = make(build, 'uninstall', **given)
            if status != 0 or present(staged) or os.path.exists(os.path.join(staged, 'share', 'cubematch')):
                problems.append(f'uninstall {given}: status {status}, {err!r}, staged {present(staged)} left')
            if present(prefix) != list(FILES):
                problems.append(f'uninstall {given} removed the system\'s files: {present(prefix)} left')
            install()
        # A manifest that a later install wrote without `make install` has no
        # DESTDIR recorded: refused.
        os.utime(os.path.join(build, 'install_manifest.txt'), ns=(2**62, 2**62))
        status, err = make(build, 'uninstall')
        if status == 0 or len(said(err)) != 1 or present(staged) != list(FILES):
            problems.append(f'uninstall after another install: status {status}, {err!r}, staged {present(staged)}')
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
