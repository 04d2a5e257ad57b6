#!/usr/bin/env python3
"""The library-edge check against a small tree: a platform with an SDL back
end, a runtime and a game library over it. Each case adds one file or
changes one declaration and names the offences the check must print. The
cases with a README check its map of the code against the same tree."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check_layers.py')

TREE = {
    'core/platform/File.h': '#pragma once\n',
    'core/platform/File.cpp': '#include "platform/File.h"\n',
    'core/platform/Window.h': '#pragma once\n',
    'core/platform/sdl/Window.cpp': '#include "platform/Window.h"\n#include "platform/File.h"\n',
    'core/rt/Str.h': '#pragma once\n#include "platform/File.h"\n',
    'core/rt/Str.cpp': '#include "core/rt/Str.h"\n',
    'src/game/Game.h': '#pragma once\n#include "core/rt/Str.h"\n',
    'src/game/Game.cpp': '#include "src/game/Game.h"\n#include "src/game/Keys.h"\n',
    'src/game/Keys.h': '#pragma once\n',
    'tests/game/Game_test.cpp': '#include "src/game/Game.h"\n',
}

LAYERS = {
    'platform': ('library', ['core/platform'], '', '', ['core/platform/File.cpp']),
    'platform_sdl': ('library', ['core/platform/sdl'], '', 'platform', ['core/platform/sdl/Window.cpp']),
    'rt': ('library', ['core/rt'], 'platform', '', ['core/rt/Str.cpp']),
    'game': ('library', [], 'rt', '', ['src/game/Game.cpp']),
    'game_tests': ('tests', [], '', 'game GTest::gtest_main', ['tests/game/Game_test.cpp']),
}

MAP = ('# A tree\n\n## How the code fits together\n\n'
       '- `platform` (`core/platform/`): files\n'
       '- `platform_sdl` (`core/platform/sdl/`): the window\n'
       '- `rt` (`core/rt/`): strings\n'
       '- `game` (`src/game/`): the game\n\n'
       'A key press: `core/platform/sdl/Window.cpp`, then `src/game/Game.cpp` (`Game::update`).\n\n'
       '## Next\n\n- `sound` (`core/sound/`): after the section, not read\n')


def readme(old, new):
    assert old in MAP
    return {'README.md': MAP.replace(old, new)}


# (what the case changes, files it adds or replaces, declarations it replaces, offences)
CASES = [
    ('the tree as it is', {}, {}, []),
    ('a source includes a library it does not declare',
     {'src/game/Game.cpp': '#include "src/game/Game.h"\n#include "platform/Window.h"\n'}, {},
     ['src/game/Game.cpp: includes "platform/Window.h" of platform_sdl, which game does not declare']),
    ('a test includes a library below what it declares',
     {'tests/game/Game_test.cpp': '#include "src/game/Game.h"\n#include "platform/File.h"\n'}, {}, []),
    ('a header includes a PRIVATE dependency',
     {'src/game/Game.h': '#pragma once\n#include "core/rt/Str.h"\n#include "platform/Window.h"\n'},
     {'game': ('library', [], 'rt', 'platform_sdl', ['src/game/Game.cpp'])},
     ['src/game/Game.h: includes "platform/Window.h" of platform_sdl, which game declares only PRIVATE, '
      'so its headers may not include it']),
    ('a PUBLIC dependency only the sources need',
     {'src/game/Game.h': '#pragma once\n',
      'src/game/Game.cpp': '#include "src/game/Game.h"\n#include "core/rt/Str.h"\n'}, {},
     ['game: declares rt PUBLIC, but none of its headers includes it or what it hands on: make it PRIVATE']),
    ('a dependency nothing includes', {},
     {'game': ('library', [], 'rt', 'platform_sdl', ['src/game/Game.cpp'])},
     ['game: declares platform_sdl, but none of its files includes a header of it']),
    ('a link nobody declares', {},
     {'game': ('library', [], 'rt', '', ['src/game/Game.cpp'], 'rt platform_sdl')},
     ['game: links platform_sdl, which it does not declare']),
    ('a header of no library is checked where it is included',
     {'src/game/Keys.h': '#pragma once\n#include "platform/Window.h"\n'}, {},
     ['src/game/Keys.h: includes "platform/Window.h" of platform_sdl, which game does not declare']),
    ('libraries that declare each other',
     {'core/rt/Str.cpp': '#include "core/rt/Str.h"\n#include "src/game/Game.h"\n'},
     {'rt': ('library', ['core/rt'], 'platform', 'game', ['core/rt/Str.cpp'])},
     ['game: depends on itself through what it declares',
      'rt: depends on itself through what it declares']),
    ('the map of the code as it is', {'README.md': MAP}, {}, []),
    ('the map names a library the build does not have',
     readme('- `game`', '- `sound` (`core/sound/`): gone\n- `game`'), {},
     ['README.md: names the library sound, which the build does not have',
      'README.md: names core/sound/, which does not exist']),
    ('the map leaves a library out', readme('- `game` (`src/game/`): the game\n', ''), {},
     ['README.md: does not name the library game']),
    ('the map lists a library before what it stands on',
     readme('- `platform` (`core/platform/`): files\n', ''), {},
     ['README.md: lists platform_sdl before platform, which it stands on',
      'README.md: lists rt before platform, which it stands on',
      'README.md: does not name the library platform']),
    ('a walk names a file that is gone', readme('`src/game/Game.cpp`', '`src/game/Play.cpp`'), {},
     ['README.md: names src/game/Play.cpp, which does not exist']),
    ('a README without the map', {'README.md': '# A tree\n'}, {},
     ['README.md: no section "How the code fits together"']),
]


def write_layers(path, layers):
    with open(path, 'w') as f:
        for name, (kind, dirs, public, private, sources, *links) in layers.items():
            f.write(f'target {name}\n  kind {kind}\n  public {public}\n  private {private}\n')
            f.write(f'  dirs {" ".join(dirs)}\n  links {links[0] if links else public + " " + private}\n')
            for s in sources:
                f.write(f'  source {s}\n')


def run(changes, declarations):
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**TREE, **changes}.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'w') as f:
                f.write(text)
        layers = os.path.join(root, 'layers.txt')
        write_layers(layers, {**LAYERS, **declarations})
        done = subprocess.run([sys.executable, '-B', CHECK, layers, root], capture_output=True, text=True)
        return done.returncode, done.stderr.splitlines(), done.stdout


def main():
    failures = 0
    for what, changes, declarations, expected in CASES:
        status, offences, summary = run(changes, declarations)
        if offences != expected or status != (1 if expected else 0) or 'check-layers:' not in summary:
            failures += 1
            print(f'FAILED: {what}: status {status}, printed {offences}, expected {expected}')
    if failures:
        return 1
    print(f'all {len(CASES)} cases as expected')
    return 0


if __name__ == '__main__':
    sys.exit(main())
