#!/usr/bin/python3
"""The game installed into a staging folder (DESTDIR), and below a player's
own prefix, and started from another folder, headless: it holds what layout.py lists and nothing more
(and every install rule of the build is the game's component, or the score
server package's, which a whole install leaves out), its program
links the system's shared libraries, finds "game.dat" in its data
folder from its own place (also once the tree is moved) and reads the
player's own "engine.ini", whose entries the command line's still beat.

A screen size the data has no pack for ends the run two seconds after the
start, naming the "game.dat" it read: the line shows where the program
found its data.

usage: install_test.py BUILD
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
UNSUPPORTED = 'no resolution pack 123x45.dat for the 123x45 screen (BASALT_SCREEN)'
OPENGL = 'GRAPHICSYSTEM=opengl_es (engine.ini) is not supported: the game draws with the raster graphics system only'
# Libraries the program bundles in the build folder, which the installed one
# takes from the system.
SHARED = ('libz.so', 'libpng16.so', 'libjpeg.so', 'libfreetype.so', 'libsqlite3.so')


def components():
    """The components of every install rule of the build, each with whether a
    whole install takes it: a rule outside the game's and the server
    package's would install what no test looks at."""
    found = set()
    for script in glob.glob(os.path.join(BUILD, '**', 'cmake_install.cmake'), recursive=True):
        with open(script) as f:
            found |= {(name, bool(whole)) for name, whole in
                      re.findall(r'CMAKE_INSTALL_COMPONENT STREQUAL "([^"]*)"( OR NOT CMAKE_INSTALL_COMPONENT)?',
                                 f.read())}
    return found


def install(stage, prefix='/usr'):
    """Installs below prefix, staged in stage unless it is empty."""
    # The component alone: a whole installation would write the build's own
    # install_manifest.txt, which `make uninstall` reads.
    env = {k: v for k, v in os.environ.items() if k != 'DESTDIR'}
    if stage:
        env['DESTDIR'] = stage
    subprocess.run(['cmake', '--install', BUILD, '--component', 'game', '--prefix', prefix],
                   env=env, check=True, stdout=subprocess.DEVNULL)


def start(root, program, args=(), screen='123x45'):
    """Runs the program from a folder of its own with a home of its own; its
    status and stderr."""
    cwd = os.path.join(root, 'elsewhere')
    os.makedirs(cwd, exist_ok=True)
    os.makedirs(os.path.join(root, 'run'), exist_ok=True)
    env = {k: v for k, v in os.environ.items() if not k.startswith(('BASALT_', 'XDG_'))}
    env.update(SDL_VIDEODRIVER='dummy', SDL_AUDIODRIVER='dummy', HOME=os.path.join(root, 'home'),
               BASALT_REGISTRY_DB=os.path.join(root, 'registry.db'), BASALT_RUNTIME_DIR=os.path.join(root, 'run'),
               BASALT_SCREEN=screen)
    done = subprocess.run([program] + list(args), cwd=cwd, env=env, capture_output=True, timeout=120)
    return done.returncode, done.stderr.decode('utf-8', 'replace')


def expect(problems, what, got, status, line):
    if got != (status, 'Error!: ' + line + '\n'):
        problems.append(f'{what}: status {got[0]}, stderr {got[1]!r}; expected status {status}, {line!r}')


def main():
    problems = []
    # The server's rules exist where the build has the server.
    rules = components() - {('scores', False)}
    if rules != {('game', True)}:
        problems.append(f'install rules of the components {sorted(components())} (name, taken by a whole '
                        'install), not of "game" alone and of "scores" left out of a whole install')
    with tempfile.TemporaryDirectory() as root:
        stage = os.path.join(root, 'stage')
        install(stage)
        have = layout.found(os.path.join(stage, 'usr'))
        if have != layout.files():
            problems.append(f'installed {have}, expected {layout.files()}')
        program = os.path.join(stage, 'usr', 'games', 'cubematch')
        needed = subprocess.run(['readelf', '-d', program], capture_output=True, text=True).stdout
        for lib in SHARED:
            if lib not in needed:
                problems.append(f'the installed program does not link the system\'s {lib}')

        expect(problems, 'installed', start(root, program), 1,
               f'game data: {stage}/usr/share/cubematch/game.dat: {UNSUPPORTED}')
        config = os.path.join(root, 'home', '.config', 'cubematch')
        os.makedirs(config)
        with open(os.path.join(config, 'engine.ini'), 'w') as f:
            f.write('GRAPHICSYSTEM=opengl_es\n')
        expect(problems, "the player's engine.ini", start(root, program), 1, OPENGL)
        expect(problems, "the command line over the player's engine.ini",
               start(root, program, ['GRAPHICSYSTEM=raster']), 1,
               f'game data: {stage}/usr/share/cubematch/game.dat: {UNSUPPORTED}')
        shutil.rmtree(config)

        # The program where the PATH finds it: in games below the system's
        # prefixes, in bin below a player's own (~/.local/bin is on the PATH,
        # ~/.local/games is not), which is no staging folder.
        for stage_at, prefix, folder in ((os.path.join(root, 'local'), '/usr/local', 'games'),
                                         ('', os.path.join(root, 'home', '.local'), 'bin')):
            top = stage_at + prefix
            install(stage_at, prefix)
            have = layout.found(top)
            if have != layout.files(folder):
                problems.append(f'installed below {prefix}: {have}, expected {layout.files(folder)}')
                continue
            expect(problems, f'installed below {prefix}', start(root, os.path.join(top, folder, 'cubematch')), 1,
                   f'game data: {top}/share/cubematch/game.dat: {UNSUPPORTED}')

        moved = os.path.join(root, 'moved')
        os.rename(os.path.join(stage, 'usr'), moved)
        expect(problems, 'moved', start(root, os.path.join(moved, 'games', 'cubematch')), 1,
               f'game data: {moved}/share/cubematch/game.dat: {UNSUPPORTED}')
        os.remove(os.path.join(moved, 'share', 'cubematch', 'game.dat'))
        expect(problems, 'without its data', start(root, os.path.join(moved, 'games', 'cubematch')), 1,
               f'game data: {moved}/games/game.dat: missing, unreadable or not a file; '
               f'nor is there one in {moved}/share/cubematch')
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
