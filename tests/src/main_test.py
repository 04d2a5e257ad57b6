#!/usr/bin/env python3
"""The program as a user starts it, headless, on broken data and settings.

Each case runs the real executable in a folder of its own, with its own
"game.dat" (a damaged copy of the default data made here) and a registry of
its own. A case that must end the run checks that it ends with status 1
and writes exactly one line to stderr, naming the cause and the file or
setting. A case the run goes on after (a pipe for the configuration or the
record store, a record store that refuses every save, a damaged table of
options or addresses) checks that the lines come and that nothing else
does, then ends the run by SIGTERM: it ends quietly with status 0, or, as
during the start, by the signal itself when it comes in a step that does
not look for a stop (a busy machine). A run that hangs is told by a limit
that only a fault reaches.

Sounds are asked for, and level files, later backgrounds and saved games
read, only on the player's input; the whole-program walks in game_tests
(GameDataFailure) run those cases.

usage: main_test.py PROGRAM GAME_DAT
"""
import concurrent.futures
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'gamedata'))
from gd import archive  # noqa: E402  (the data generator's own 7z writer)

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


def central_record(zip_bytes, name):
    """Offset of the named entry's record in the central directory."""
    at, count = central_directory(zip_bytes)
    for _ in range(count):
        length = int.from_bytes(zip_bytes[at + 28:at + 30], 'little')
        if zip_bytes[at + 46:at + 46 + length] == name.encode():
            return at
        at += 46 + length + int.from_bytes(zip_bytes[at + 30:at + 32], 'little') + \
            int.from_bytes(zip_bytes[at + 32:at + 34], 'little')
    raise KeyError(name)


def recorded(name, field, value):
    """The directory's record of the entry says value (4 bytes) at field."""
    def change(b):
        at = central_record(b, name) + field
        b = bytearray(b)
        b[at:at + 4] = value(bytes(b)).to_bytes(4, 'little')
        return bytes(b)
    return change


def local_header_of(name):
    return lambda b: int.from_bytes(b[central_record(b, name) + 42:central_record(b, name) + 46], 'little')


def without_folder(prefix):
    def make(folder):
        with zipfile.ZipFile(GAME_DAT) as src, \
                zipfile.ZipFile(os.path.join(folder, 'game.dat'), 'w') as dst:
            for info in src.infolist():
                if not info.filename.startswith(prefix):
                    dst.writestr(info, src.read(info.filename))
    return make


def replaced(name, change):
    """The default data rewritten with the named entry's bytes changed and its
    CRC-32 made right, so that only what reads the bytes meets the damage."""
    def make(folder):
        with zipfile.ZipFile(GAME_DAT) as src, \
                zipfile.ZipFile(os.path.join(folder, 'game.dat'), 'w') as dst:
            for info in src.infolist():
                data = src.read(info.filename)
                dst.writestr(info, change(data) if info.filename == name else data)
    return make


def replaced_in_7z(name, change):
    """The default data as a 7z, as the build makes it, with the named
    entry's bytes changed and its digest made right."""
    def make(folder):
        files = archive.read_zip(GAME_DAT)
        files[name] = change(files[name])
        archive.write_7z(os.path.join(folder, 'game.dat'), files)
    return make


def without_record(prefix):
    """A table of UTF records less the records starting with prefix."""
    def change(b):
        out, at = bytearray(), 0
        while at + 2 <= len(b):
            end = at + 2 + int.from_bytes(b[at:at + 2], 'big')
            if not b[at + 2:end].startswith(prefix.encode()):
                out += b[at:end]
            at = end
        return bytes(out)
    return change


def with_record(prefix, text):
    """A table of UTF records with the records starting with prefix replaced by text."""
    return lambda b: with_first_record(text)(without_record(prefix)(b))


def flipped_byte(at):
    return lambda b: b[:at] + bytes([b[at] ^ 0xFF]) + b[at + 1:]


def set_byte(at, value):
    return lambda b: b[:at] + bytes([value]) + b[at + 1:]


def with_first_record(text):
    """A table of UTF records with one more record before the others."""
    return lambda b: len(text).to_bytes(2, 'big') + text.encode() + b


def first_half(b):
    return b[:len(b) // 2]


def pipe_for(name):
    def make(folder):
        shutil.copy(GAME_DAT, os.path.join(folder, 'game.dat'))
        os.mkfifo(os.path.join(folder, name))
    return make


# The record store's tables as the program makes them, so that a test can
# hand it a store made here.
SCHEMA = """
CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL, name BLOB NOT NULL,
    folded BLOB NOT NULL, UNIQUE(parent, folded));
CREATE INDEX keys_by_parent ON keys(parent, id);
CREATE TABLE vals(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
    name BLOB NOT NULL, folded BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, folded));
CREATE INDEX vals_by_key ON vals(key, id);
INSERT INTO keys(id, parent, name, folded) VALUES (1, 0, X'', X'01'), (2, 0, X'', X'02');
"""


def store(extra=''):
    """A record store of the program's own make, holding no records."""
    def make(root):
        db = sqlite3.connect(os.path.join(root, 'registry.db'))
        db.executescript(SCHEMA + extra)
        db.commit()
        db.close()
    return make


def locked_store(root):
    """A store of the program's own make (a WAL journal) that another program
    holds locked in a write transaction for the whole run; the connection
    holding it is given back, to be closed after the run."""
    store("PRAGMA journal_mode=WAL;")(root)
    db = sqlite3.connect(os.path.join(root, 'registry.db'), isolation_level=None, check_same_thread=False)
    db.execute('BEGIN EXCLUSIVE')
    db.execute('UPDATE keys SET parent = parent')
    return db


def pipe_store(root):
    os.mkfifo(os.path.join(root, 'registry.db'))


def link_store(target):
    """registry.db as a symbolic link to target, beside it."""
    return lambda root: os.symlink(target, os.path.join(root, 'registry.db'))


def file_as_data_folder(root):
    """A file where the default store's folder belongs (~/.local/share/Quorvane, HOME being root)."""
    os.makedirs(os.path.join(root, '.local', 'share'))
    with open(os.path.join(root, '.local', 'share', 'Quorvane'), 'w') as f:
        f.write('not a folder')


# Without BASALT_REGISTRY_DB (and XDG_DATA_HOME) the store is the default one in HOME.
DEFAULT_STORE = ['env', '-u', 'BASALT_REGISTRY_DB', '-u', 'XDG_DATA_HOME']

# Modes do not bind root: run as root, the tests run the program as this
# ordinary user instead, over a store, a folder and a run folder of its own.
NOBODY = 65534
UNPRIVILEGED = [sys.executable, '-c', 'import os, sys; os.geteuid() == 0 and (os.setgroups([]), os.setgid(%d), '
                'os.setuid(%d)); os.execv(sys.argv[1], sys.argv[1:])' % (NOBODY, NOBODY)]


def unreadable_store(root):
    """A store of mode 0000, owned by the user UNPRIVILEGED runs the program as."""
    store()(root)
    os.chmod(os.path.join(root, 'registry.db'), 0)
    if os.geteuid() == 0:
        for path in (root, os.path.join(root, 'run'), os.path.join(root, 'registry.db')):
            os.chown(path, NOBODY, NOBODY)


# Runs the program with files limited to 4 KiB, as on a disk that is full:
# the store opens, its -shm file cannot be made.
FULL_DISK = [sys.executable, '-c', 'import os, resource, signal, sys; signal.signal(signal.SIGXFSZ, signal.SIG_IGN); '
             'resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096)); os.execv(sys.argv[1], sys.argv[1:])']


def loose(name, text):
    def make(folder):
        shutil.copy(GAME_DAT, os.path.join(folder, 'game.dat'))
        with open(os.path.join(folder, name), 'w') as f:
            f.write(text)
    return make


def in_german(make):
    """The folder as make leaves it, German chosen in an earlier run (the
    "langid" file beside the program)."""
    def german(folder):
        make(folder)
        with open(os.path.join(folder, 'langid'), 'wb') as f:
            f.write((1).to_bytes(4, 'big'))
    return german


def seven_zip(transform):
    def make(folder):
        with open(SEVEN_ZIP, 'rb') as f:
            bytes_ = f.read()
        with open(os.path.join(folder, 'game.dat'), 'wb') as f:
            f.write(transform(bytes_))
    return make


PATH = r'game data: {folder}/game\.dat: '
CUT = PATH + r'no zip end record: not an archive, or one cut short'
DIFFERS = PATH + r'the entry lang\.dat is recorded otherwise in the zip central directory than in its local header'
# A limit that only a fault reaches: a start that waits on a pipe, a run
# that never says its line. The start takes about a second (several in the
# sanitizer builds, more on a busy machine).
HANG_LIMIT = 120
CASES = [
    # name, make the folder, extra arguments and environment, expected line (a regex)
    # Nor is there one where an installation keeps it, below the program's folder's parent.
    ('no archive', lambda folder: None, [], {},
     PATH + r'missing, unreadable or not a file; nor is there one in {data}'),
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
    ('no menu background', without('q/img/back0.jpg'), [], {},
     r'game data: the picture img/back0 \(\.png or \.jpg\) is missing from game\.dat'),
    ('no resolution pack', without('240x320.dat'), [], {},
     PATH + r'no resolution pack 240x320\.dat for the 240x320 screen \(BASALT_SCREEN\)'),
    ('cut 7z archive', seven_zip(lambda b: b[:len(b) - 100]), [], {},
     PATH + r'the 7z header is damaged, or the archive is cut short'),
    ('OpenGL ES in engine.ini', loose('engine.ini', 'GRAPHICSYSTEM=opengl_es\n'), [], {},
     r'GRAPHICSYSTEM=opengl_es \(engine\.ini\) is not supported: the game draws with the raster graphics system only'),
    ('OpenGL ES on the command line', loose('unused.txt', ''), ['/graphicsystem', 'opengl_es'], {},
     r'GRAPHICSYSTEM=opengl_es \(command line\) is not supported: the game draws with the raster graphics system only'),
    ('a pipe as the archive', lambda folder: os.mkfifo(os.path.join(folder, 'game.dat')), [], {},
     PATH + 'missing, unreadable or not a file'),
    ('flipped bit in a picture', data(flipped_bit_in('q/img/Menu.png')), [], {},
     PATH + r'the entry q/img/Menu\.png fails its CRC-32 check'),
    ('no image folder for the screen', without_folder('q/'), [], {}, r'game data: \w+_0\.png is missing from game\.dat'),
    ('directory CRC-32 not the entry\'s', data(recorded('lang.dat', 16, lambda b: 0xDEADBEEF)), [], {}, DIFFERS),
    ('directory says encrypted', data(recorded('lang.dat', 8, lambda b: 0x0001)), [], {}, DIFFERS),
    ('directory says method 99', data(recorded('lang.dat', 10, lambda b: 99)), [], {}, DIFFERS),
    ('directory says 2 GiB', data(recorded('lang.dat', 24, lambda b: 0x80000000)), [], {},
     PATH + r'the entry lang\.dat declares 2048 MiB, over the limit of 64 MiB'),
    ('directory leads to another entry', data(recorded('res_en.dat', 42, local_header_of('lang.dat'))), [], {},
     PATH + r'the zip central directory is damaged at its entry res_en\.dat: it leads to the local header of lang\.dat'),
    # Entries whose CRC-32 is right but whose bytes are damaged or cut short.
    ('a background that does not decode', replaced('q/img/back0.jpg', flipped_byte(1)), [], {},
     PATH + r'the picture q/img/back0\.jpg does not decode: not a PNG, JFIF JPEG or GIF picture'),
    ('a logo cut in half', replaced('q/img/quorvane.png', first_half), [], {},
     PATH + r'the picture q/img/quorvane\.png does not decode: read past end of data'),
    ('a font page that does not read', replaced('q/menu_0', flipped_byte(0)), [], {},
     PATH + r'the font page q/menu_0 does not read: its glyph count is negative'),
    ('a font page cut in half', replaced('q/menu_0', first_half), [], {},
     PATH + r'the font page q/menu_0 does not read: it ends before its last glyph'),
    ('a damaged language list', replaced('lang.dat', flipped_byte(0)), [], {},
     PATH + r'lang\.dat is damaged: a record runs past its end'),
    ('a language list cut in half', replaced('lang.dat', first_half), [], {},
     PATH + r'lang\.dat is damaged: a record runs past its end'),
    ('a damaged resolution pack', replaced('240x320.dat', flipped_byte(0)), [], {},
     PATH + r'the resolution pack 240x320\.dat is damaged: it names no image folder \(PATH\)'),
    ('a resolution pack cut in half', replaced('240x320.dat', first_half), [], {},
     PATH + r'the resolution pack 240x320\.dat is damaged: it names no image folder \(PATH\)'),
    ('an image set cut in half', replaced('q/img/Menu.bin', first_half), [], {},
     PATH + r'the image set q/img/Menu\.bin is damaged: it ends inside animation \d+ of \d+'),
    ('an image set rectangle outside its picture',
     replaced('q/img/Menu.bin', lambda b: b[:2] + (30000).to_bytes(2, 'big') + b[4:]), [], {},
     PATH + r'the image set q/img/Menu\.bin is damaged: frame rectangle 0 \(30000, \d+, \d+ x \d+\) lies outside '
     r'its \d+ x \d+ picture'),
]

SAVE = r'record store "{store}" not saved: {cause} \({root}/registry\.db\)'
GOES_ON = [
    # name, make the folder, make the store's folder, wrapper, the lines ({store} any store, each at least once)
    ('a pipe as the configuration', pipe_for('engine.ini'), None, [],
     [r'configuration {folder}/engine\.ini is not a regular file; it is not read']),
    ('a bare include line in the configuration', loose('engine.ini', 'LANGUAGE=de\n#INCLUDE\nX=1\n'), None, [],
     [r'configuration {folder}/engine\.ini is damaged: a directive ends before the name of its file; the entries '
      r'after it are not read']),
    ('an include line of blanks alone in the configuration', loose('engine.ini', 'LANGUAGE=de\n#INCLUDE   \nX=1\n'),
     None, [], [r'configuration {folder}/engine\.ini is damaged: a directive ends before the name of its file; the '
                r'entries after it are not read']),
    ('a background cut in half', replaced('q/img/back0.jpg', first_half), None, [],
     [r'game data: the picture q/img/back0\.jpg is cut short; the game plays on with what it holds']),
    ('a pipe as the record store', None, pipe_store, [],
     [SAVE.format(store='[^"]+', cause='is not a regular file', root='{root}')]),
    ('a full disk at the start', None, store(), FULL_DISK,
     [SAVE.format(store='[^"]+', cause='disk I/O error', root='{root}')]),
    # The lock is waited for a moment, then named: not a read-only store.
    ('a record store locked by another program', None, locked_store, [],
     [SAVE.format(store='[^"]+', cause='locked by another program', root='{root}')]),
    ('a store that refuses each record', None,
     store("CREATE TRIGGER refused BEFORE INSERT ON vals BEGIN SELECT RAISE(ABORT, 'refused'); END;"), [],
     [SAVE.format(store='uid', cause='constraint failed', root='{root}')]),
    ('a file where the data folder should be', None, file_as_data_folder, DEFAULT_STORE,
     [r'record store "[^"]+" not saved: its folder is not a folder \({root}/\.local/share/Quorvane/registry\.db\)']),
    ('a record store of mode 0000', None, unreadable_store, UNPRIVILEGED,
     [SAVE.format(store='[^"]+', cause='permission denied', root='{root}')]),
    ('a loop of links as the record store', None, link_store('registry.db'), [],
     [SAVE.format(store='[^"]+', cause='too many levels of symbolic links', root='{root}')]),
    # SQLite would make the link's target and keep the records there.
    ('a link to nothing as the record store', None, link_store('elsewhere.db'), [],
     [SAVE.format(store='[^"]+', cause='is a symbolic link to nothing', root='{root}')]),
]


# Text tables whose entries pass their check, in both kinds of archive: a
# damaged string table or language list ends the run, the options and the
# addresses are done without.
PAST_END = 'a record runs past its end'
NOT_UTF8 = 'a record is not UTF-8'
SHORT_DIRECTIVE = 'a directive ends before the name of its file'


def damaged(table, fault=PAST_END):
    return PATH + table + r' is damaged: ' + fault


for kind, rewrite in (('zip', replaced), ('7z', replaced_in_7z)):
    for what, damage, fault in (('whose first record runs past its end', flipped_byte(0), PAST_END),
                                ('cut in half', first_half, PAST_END),
                                ('with a 0xFF byte in its first record', set_byte(2, 0xFF), NOT_UTF8),
                                ('with a bare include line', with_first_record('#INCLUDE'), SHORT_DIRECTIVE)):
        CASES.append((f'a string table {what} ({kind})', rewrite('res_en.dat', damage), [], {},
                      damaged(r'res_en\.dat', fault)))
        GOES_ON.append((f'options {what} ({kind})', rewrite('options.dat', damage), None, [],
                        [damaged(r'options\.dat', fault) + '; the game plays on with the default options']))
        GOES_ON.append((f'an address table {what} ({kind})', rewrite('url_en.dat', damage), None, [],
                        [damaged(r'url_en\.dat', fault) + '; the game plays on without its addresses']))
    CASES.append((f'a language list with a 0xFF byte in its first record ({kind})',
                  rewrite('lang.dat', set_byte(2, 0xFF)), [], {}, damaged(r'lang\.dat', NOT_UTF8)))
    CASES.append((f'the German string table with a 0xFF byte in its first record ({kind})',
                  in_german(rewrite('res_de.dat', set_byte(2, 0xFF))), [], {}, damaged(r'res_de\.dat', NOT_UTF8)))
    # The first record grown to 8 KiB takes in the length bytes of the
    # records after it, some of which are not UTF-8.
    CASES.append((f'the German string table whose first record takes in the next ones ({kind})',
                  in_german(rewrite('res_de.dat', set_byte(0, 0x20))), [], {}, damaged(r'res_de\.dat', NOT_UTF8)))
    GOES_ON.append((f'the German address table with a 0xFF byte in its first record ({kind})',
                    in_german(rewrite('url_de.dat', set_byte(2, 0xFF))), None, [],
                    [damaged(r'url_de\.dat', NOT_UTF8) + '; the game plays on without its addresses']))
    CASES.append((f'a string table without a level count ({kind})',
                  rewrite('res_en.dat', without_record('COUNT_LEVELS_CLASSIC=')), [], {},
                  PATH + r'the entry COUNT_LEVELS_CLASSIC is missing from res_en\.dat'))
    # A level count still a number, but past what a player's record holds:
    # named before the start makes anything that many times.
    for count in ('100000000', '2147483647', '-1'):
        CASES.append((f'a level count of {count} ({kind})',
                      rewrite('res_en.dat', with_record('COUNT_LEVELS_CLASSIC=', 'COUNT_LEVELS_CLASSIC=' + count)),
                      [], {}, damaged(r'res_en\.dat', r'its entry COUNT_LEVELS_CLASSIC is ' + count + ', outside 0 to 128')))
    # Tables of text lines, whose bare include line is a line of its own.
    bare_include = lambda b: b'#INCLUDE\n' + b
    for screen in ('240x320', '176x208'):
        CASES.append((f'a resolution pack {screen} with a bare include line ({kind})',
                      rewrite(f'{screen}.dat', bare_include), [], {'BASALT_SCREEN': screen},
                      PATH + r'the resolution pack ' + screen + r'\.dat is damaged: ' + SHORT_DIRECTIVE))
    for table, make, outcome in (('url.txt', lambda m: m, 'addresses'),
                                 ('desc/en.txt', lambda m: m, 'descriptions'),
                                 ('desc/de.txt', in_german, 'descriptions')):
        GOES_ON.append((f'the further games\' {table} with a bare include line ({kind})',
                        make(rewrite('moregames/' + table, bare_include)), None, [],
                        [damaged(r'moregames/' + re.escape(table), SHORT_DIRECTIVE)
                         + "; the game plays on without the further games' " + outcome]))

# A level count not written in decimal is damage too, whatever else it would
# read as; blanks alone after an include directive name no file either.
for count in ('0x20', ' 12', '12a', ''):
    CASES.append((f'a level count of {count!r}',
                  replaced('res_en.dat', with_record('COUNT_LEVELS_CLASSIC=', 'COUNT_LEVELS_CLASSIC=' + count)), [], {},
                  damaged(r'res_en\.dat', r'its entry COUNT_LEVELS_CLASSIC is not a decimal number')))
CASES += [
    ('a string table with an include line of blanks alone', replaced('res_en.dat', with_first_record('#INCLUDE  ')),
     [], {}, damaged(r'res_en\.dat', SHORT_DIRECTIVE)),
    ('a resolution pack with an include line of a blank alone', replaced('240x320.dat', lambda b: b'#INCLUDE \n' + b),
     [], {'BASALT_SCREEN': '240x320'}, PATH + r'the resolution pack 240x320\.dat is damaged: ' + SHORT_DIRECTIVE),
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
    env.pop('XDG_CONFIG_HOME', None)
    env.pop('BASALT_SCREEN', None)
    return folder, program, env


# No start that ends on its data takes more memory than this (in KiB): not
# one that damaged data would have allocate without end.
MEMORY_BOUND = 1024 * 1024


def run_to_end(argv, env, timeout):
    """Runs argv to its end: its status, its stderr and its peak resident
    size in KiB; None when it is still running after timeout seconds."""
    child = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = []
    reader = threading.Thread(target=lambda: err.append(child.stderr.read()))
    reader.start()
    deadline = time.monotonic() + timeout
    while True:
        pid, status, usage = os.wait4(child.pid, os.WNOHANG)
        if pid or time.monotonic() > deadline:
            break
        time.sleep(0.05)
    if not pid:
        child.kill()
        os.wait4(child.pid, 0)
    reader.join()
    child.returncode = os.waitstatus_to_exitcode(status) if pid else -signal.SIGKILL
    return (child.returncode, err[0], usage.ru_maxrss) if pid else None


def run_case(case):
    name, make, args, extra, expected = case
    with tempfile.TemporaryDirectory() as root:
        folder, program, env = prepare(root, make)
        env.update(extra)
        done = run_to_end([program] + args, env, HANG_LIMIT)
        if done is None:
            return f'{name}: still running after {HANG_LIMIT} s'
        status, err, peak = done
        err = err.decode('utf-8', 'replace')
        data_folder = os.path.join(root, 'share', 'cubematch')
        line = 'Error!: ' + expected.format(folder=re.escape(folder), data=re.escape(data_folder)) + '\n'
        problems = []
        if status != 1:
            problems.append(f'status {status}, not 1')
        if peak > MEMORY_BOUND:
            problems.append(f'took {peak // 1024} MiB')
        if not re.fullmatch(line, err):
            problems.append(f'stderr {err!r} is not one line matching {line!r}')
        return f'{name}: ' + '; '.join(problems) if problems else None


def run_going_on(case):
    """The run goes on past the cause: its lines come, then SIGTERM ends it
    quietly (status 0, or the signal's own end when it comes in a step of the
    start that does not look for a stop)."""
    name, make, make_store, wrapper, expected = case
    with tempfile.TemporaryDirectory() as root:
        folder, program, env = prepare(root, make or (lambda f: shutil.copy(GAME_DAT, os.path.join(f, 'game.dat'))))
        # What a store's maker gives back holds it (a lock) until the run ends.
        held = make_store(root) if make_store else None
        patterns = [re.compile(p.format(folder=re.escape(folder), root=re.escape(root))) for p in expected]
        child = subprocess.Popen(wrapper + [program], env=env, stderr=subprocess.PIPE)
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(child.stderr))
        reader.start()
        deadline = time.monotonic() + HANG_LIMIT
        seen = lambda: all(any(p.fullmatch(l.decode('utf-8', 'replace').rstrip('\n')) for l in list(lines))
                           for p in patterns)
        while not seen() and time.monotonic() < deadline and child.poll() is None:
            time.sleep(0.05)
        came = seen()
        child.send_signal(signal.SIGTERM)
        try:
            child.wait(timeout=60)
        except subprocess.TimeoutExpired:
            child.kill()
        reader.join()
        if held:
            held.close()
        problems = []
        if not came:
            problems.append(f'no line matching each of {expected} within {HANG_LIMIT} s')
        # The lines can come early in the start, so the signal may find a step
        # that does not look for it and end the program itself, as
        # stop_during_start allows.
        if child.returncode not in (0, -signal.SIGTERM):
            problems.append(f'status {child.returncode}, not 0 or -SIGTERM after SIGTERM')
        for line in lines:
            text = line.decode('utf-8', 'replace').rstrip('\n')
            if not any(p.fullmatch(text) for p in patterns):
                problems.append(f'another line on stderr: {text!r}')
        return f'{name}: ' + '; '.join(problems) if problems else None


def stop_during_start(sig, after):
    """A stop asked for during the start ends the program quietly: in order,
    or by the signal itself in a step that does not look for one."""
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
        # It ends in order (status 0), or, when the signal comes in a step
        # that does not look for a stop, by the signal itself.
        if child.returncode not in (0, -sig) or err:
            return f'{name}: status {child.returncode}, stderr {err!r}'
        return None


def main():
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        runs = [pool.submit(run_case, c) for c in CASES]
        runs += [pool.submit(run_going_on, c) for c in GOES_ON]
        runs += [pool.submit(stop_during_start, s, t) for s, t in ((signal.SIGTERM, 1.0), (signal.SIGINT, 2.0))]
        failures = [r.result() for r in runs if r.result()]
    for f in failures:
        print(f)
    total = len(CASES) + len(GOES_ON) + 2
    print(f'{total - len(failures)} of {total} cases as expected')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
