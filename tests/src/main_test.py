#!/usr/bin/env python3
"""The program as a user starts it, headless, on broken data and settings.

Each case runs the real executable in a folder of its own, with its own
"game.dat" (a damaged copy of the default data made here) and a registry of
its own, and checks that it ends with status 1 and writes exactly one line
to stderr, naming the cause and the file or setting. A stop asked by SIGTERM
or SIGINT during the start ends it quietly.

usage: main_test.py PROGRAM GAME_DAT
"""
import concurrent.futures
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile

PROGRAM, GAME_DAT = sys.argv[1], sys.argv[2]
DATA = open(GAME_DAT, 'rb').read()
SEVEN_ZIP = os.path.join(os.path.dirname(GAME_DAT), 'gamedata', 'game.7z')


def without(*names):
    """The default data rewritten without the named entries."""
    def make(folder):
        with zipfile.ZipFile(GAME_DAT) as src, \
                zipfile.ZipFile(os.path.join(folder, 'game.dat'), 'w') as dst:
            for info in src.infolist():
                if info.filename not in names:
                    dst.writestr(info, src.read(info.filename))
    return make


def data(transform):
    def make(folder):
        with open(os.path.join(folder, 'game.dat'), 'wb') as f:
            f.write(transform(DATA))
    return make


def central_directory(zip_bytes):
    """Offset of the central directory and its number of entries."""
    end = zip_bytes.rindex(b'PK\x05\x06')
    count = int.from_bytes(zip_bytes[end + 10:end + 12], 'little')
    return int.from_bytes(zip_bytes[end + 16:end + 20], 'little'), count


def damaged_central_header(b):
    start, _ = central_directory(b)
    b = bytearray(b)
    b[start + 1] ^= 0xFF
    return bytes(b)


def damaged_local_header_offset(b):
    start, _ = central_directory(b)
    b = bytearray(b)
    b[start + 42:start + 46] = (len(b) // 2).to_bytes(4, 'little')
    return bytes(b)


def flipped_bit_in(name):
    def flip(b):
        with zipfile.ZipFile(GAME_DAT) as z:
            info = z.getinfo(name)
        local = info.header_offset
        start = local + 30 + int.from_bytes(b[local + 26:local + 28], 'little') + \
            int.from_bytes(b[local + 28:local + 30], 'little')
        b = bytearray(b)
        b[start + info.file_size // 2] ^= 0x10
        return bytes(b)
    return flip


def loose(name, text):
    def make(folder):
        shutil.copy(GAME_DAT, os.path.join(folder, 'game.dat'))
        with open(os.path.join(folder, name), 'w') as f:
            f.write(text)
    return make


def seven_zip(transform):
    def make(folder):
        with open(SEVEN_ZIP, 'rb') as f:
            bytes_ = f.read()
        with open(os.path.join(folder, 'game.dat'), 'wb') as f:
            f.write(transform(bytes_))
    return make


PATH = r'game data: {folder}/game\.dat: '
CUT = PATH + r'no zip end record: not an archive, or one cut short'
CASES = [
    # name, make the folder, extra arguments and environment, expected line (a regex)
    ('no archive', lambda folder: None, [], {}, PATH + 'missing, unreadable or not a file'),
    ('empty archive', data(lambda b: b''), [], {}, PATH + 'the file is empty'),
    ('random bytes', data(lambda b: os.urandom(4096)), [], {}, CUT),
    ('cut to 100 bytes', data(lambda b: b[:100]), [], {}, CUT),
    ('cut in half', data(lambda b: b[:len(b) // 2]), [], {}, CUT),
    ('cut by 10 bytes', data(lambda b: b[:-10]), [], {}, CUT),
    ('damaged central header', data(damaged_central_header), [], {},
     PATH + r'the zip central directory is damaged at its entry 1 of \d+'),
    ('local header offset out of place', data(damaged_local_header_offset), [], {},
     PATH + r'the zip central directory is damaged: no local header of \S+'),
    ('flipped bit in an entry', data(flipped_bit_in('lang.dat')), [], {},
     PATH + r'the entry lang\.dat fails its CRC-32 check'),
    ('no string table', without('res_en.dat'), [], {}, r'game data: res_en\.dat is missing from game\.dat'),
    ('no language list', without('lang.dat'), [], {}, r'game data: lang\.dat is missing from game\.dat'),
    ('no image set', without('q/img/Menu.bin'), [], {}, r'game data: img/Menu\.bin is missing from game\.dat'),
    ('no resolution pack', without('240x320.dat'), [], {},
     PATH + r'no resolution pack 240x320\.dat for the 240x320 screen \(BASALT_SCREEN\)'),
    ('cut 7z archive', seven_zip(lambda b: b[:len(b) - 100]), [], {},
     PATH + r'the 7z header is damaged, or the archive is cut short'),
    ('OpenGL ES in engine.ini', loose('engine.ini', 'GRAPHICSYSTEM=opengl_es\n'), [], {},
     r'GRAPHICSYSTEM=opengl_es \(engine\.ini\) is not supported: the game draws with the raster graphics system only'),
    ('OpenGL ES on the command line', loose('unused.txt', ''), ['/graphicsystem', 'opengl_es'], {},
     r'GRAPHICSYSTEM=opengl_es \(command line\) is not supported: the game draws with the raster graphics system only'),
]


def prepare(root, make):
    folder = os.path.join(root, 'program')
    os.makedirs(os.path.join(root, 'run'))
    os.makedirs(folder)
    program = os.path.join(folder, 'cubematch')
    try:
        os.link(PROGRAM, program)
    except OSError:
        shutil.copy(PROGRAM, program)
    make(folder)
    env = dict(os.environ, SDL_VIDEODRIVER='dummy', SDL_AUDIODRIVER='dummy', HOME=root,
               BASALT_REGISTRY_DB=os.path.join(root, 'registry.db'), BASALT_RUNTIME_DIR=os.path.join(root, 'run'))
    env.pop('BASALT_DEBUG', None)
    env.pop('BASALT_SCREEN', None)
    return folder, program, env


def run_case(case):
    name, make, args, extra, expected = case
    with tempfile.TemporaryDirectory() as root:
        folder, program, env = prepare(root, make)
        env.update(extra)
        try:
            done = subprocess.run([program] + args, env=env, capture_output=True, timeout=120)
        except subprocess.TimeoutExpired:
            return f'{name}: still running after 120 s'
        err = done.stderr.decode('utf-8', 'replace')
        line = 'Error!: ' + expected.format(folder=re.escape(folder)) + '\n'
        problems = []
        if done.returncode != 1:
            problems.append(f'status {done.returncode}, not 1')
        if not re.fullmatch(line, err):
            problems.append(f'stderr {err!r} is not one line matching {line!r}')
        return f'{name}: ' + '; '.join(problems) if problems else None


def stop_during_start(sig, after):
    """A stop asked for during the start ends the program at once, quietly."""
    name = f'{signal.Signals(sig).name} after {after} s'
    with tempfile.TemporaryDirectory() as root:
        folder, program, env = prepare(root, lambda f: shutil.copy(GAME_DAT, os.path.join(f, 'game.dat')))
        child = subprocess.Popen([program], env=env, stderr=subprocess.PIPE)
        time.sleep(after)
        child.send_signal(sig)
        try:
            _, err = child.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            child.kill()
            return f'{name}: still running 60 s after the signal'
        # It ends in order (status 0), or, when a step it cannot leave holds
        # it past the grace time, by the signal itself.
        if child.returncode not in (0, -sig) or err:
            return f'{name}: status {child.returncode}, stderr {err!r}'
        return None


def main():
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        runs = [pool.submit(run_case, c) for c in CASES]
        runs += [pool.submit(stop_during_start, s, t) for s, t in ((signal.SIGTERM, 1.0), (signal.SIGINT, 2.0))]
        failures = [r.result() for r in runs if r.result()]
    for f in failures:
        print(f)
    print(f'{len(CASES) + 2 - len(failures)} of {len(CASES) + 2} cases as expected')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
