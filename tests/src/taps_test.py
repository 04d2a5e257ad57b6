#!/usr/bin/env python3
"""Taps on the first run's letter keyboard through a real X server, as a
player's stylus or mouse makes them: xdotool moves the pointer onto each
key, presses and releases it (the X server sends a motion before each
press), the taps of a name and of the OK key after it sent while the game
is stopped, so that they all wait for it together, as taps do behind a slow
frame. Each tap acts on the key it landed on, in order: the player list the
game then stores holds the name.

The game runs at 480x640 with a home, a record store and an X server of its
own per case, the cases at once: in a window at scale 1 and at scale 2, and
in desktop full screen (scale 2 and a black border on a larger display)
under a window manager. A window manager holds each click on a window until
it has looked at it, and the X server gives the input queued behind a held
click the pointer's place when it lets it go, to every client alike: there
the test sends a tap once the one before is through (no client holds or
freezes the pointer), still while the game is stopped. The screens on the
way (the language choice, the sound question, the keyboard) are told by
their colours where the game draws them.

usage: taps_test.py PROGRAM
"""
import concurrent.futures
import contextlib
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

from PIL import ImageGrab

from xserver import START_LIMIT, WindowManager, XServer, game_env, game_window, pointer_free, wait_for, x_tool

PROGRAM = os.path.abspath(sys.argv[1])
LETTERS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'
SCREEN = (480, 640)
# The keyboard at 480x640: six keys a row, the first key's centre and the
# distance between keys, in screen pixels; its OK key ends the entry, after
# the letters.
COLUMNS, FIRST, STEP = 6, (56, 208), (74, 55)
OK_KEY = 28
# Screen points and what each screen shows there.
LANGUAGE_ROW = (100, 294)  # the chosen language's row, orange
SOUND_KEY = (400, 617)  # the sound question's right soft key, green
PANEL_EDGE = (3, 300)  # the keyboard panel's left edge, yellow
# A screen's widgets take keys from 200 ms after they were made, and a
# screen is made before it shows: a key sent this long after it showed is
# taken (the margin is the tick clock's steps).
KEY_DELAY = 0.25


def orange(p):
    return p[0] > 180 and 70 < p[1] < 140 and p[2] < 50


def green(p):
    return p[0] < 40 and p[1] > 80 and p[2] < 80


def yellow(p):
    return p[0] > 200 and p[1] > 160 and p[2] < 60


class Game:
    def __init__(self, server, window, process):
        self.server, self.window, self.process = server, window, process

    def geometry(self):
        """The window's place on the root, its size, and the screen's
        placement in it: the largest whole scale that fits, centred (a
        window's own size is the screen's at its scale)."""
        info = x_tool(self.server, 'xwininfo', '-id', self.window)
        left, top, width, height = (int(info.split(label)[1].split()[0]) for label in
                                    ('Absolute upper-left X:', 'Absolute upper-left Y:', 'Width:', 'Height:'))
        scale = max(1, min(width // SCREEN[0], height // SCREEN[1]))
        return (left, top), (width, height), (scale, (width - SCREEN[0] * scale) // 2,
                                              (height - SCREEN[1] * scale) // 2)

    def point(self, at):
        """The window point of a screen point."""
        scale, left, top = self.geometry()[2]
        return left + at[0] * scale, top + at[1] * scale

    def shows(self, at, colour):
        (x, y), _, (scale, left, top) = self.geometry()
        x, y = x + left + at[0] * scale, y + top + at[1] * scale
        return colour(ImageGrab.grab(bbox=(x, y, x + 1, y + 1), xdisplay=self.server.display).getpixel((0, 0)))

    def key(self, key, shown, what):
        time.sleep(KEY_DELAY)
        x_tool(self.server, 'xdotool', 'key', key)
        wait_for(shown, START_LIMIT, what)


def key_centre(cell):
    return FIRST[0] + cell % COLUMNS * STEP[0], FIRST[1] + cell // COLUMNS * STEP[1]


def first_name(folder):
    """The first name of the player list the game stored, None before it did."""
    db = 'file:%s?mode=ro' % os.path.join(folder, 'registry.db')
    try:
        with contextlib.closing(sqlite3.connect(db, uri=True)) as c:
            row = c.execute('SELECT data FROM vals JOIN keys ON keys.id = vals.key WHERE keys.name = ?',
                            ('Profiles'.encode('utf-16-le'),)).fetchone()
    except sqlite3.Error:
        return None
    if not row or len(row[0]) < 6:
        return None
    size = int.from_bytes(row[0][4:6], 'big')
    return row[0][6:6 + size].decode('utf-8', 'replace')


def tap(game, cell):
    x, y = game.point(key_centre(cell))
    return ['mousemove', '--window', game.window, str(x), str(y), 'mousedown', '1', 'mouseup', '1']


def send_taps(game, cells, managed):
    """The taps on the cells, with the game stopped; each is through the X
    server (its requests answered) before the game goes on."""
    os.kill(game.process.pid, signal.SIGSTOP)
    try:
        if not managed:
            # One command, as a player taps: a round trip at its end.
            x_tool(game.server, 'xdotool', *[w for cell in cells for w in tap(game, cell)], 'getmouselocation')
            return
        for cell in cells:
            x_tool(game.server, 'xdotool', *tap(game, cell), 'getmouselocation')
            wait_for(lambda: pointer_free(game.server, game.window), START_LIMIT, 'the tap let through')
    finally:
        os.kill(game.process.pid, signal.SIGCONT)


def run(name, screen, settings, managed):
    folder = tempfile.mkdtemp(prefix='taps_test.')
    server = XServer(folder, screen)
    wm = None
    try:
        wm = WindowManager(server, folder) if managed else None
        env = game_env(server, folder, BASALT_SCREEN='%dx%d' % SCREEN, **settings)
        with open(os.path.join(folder, 'stderr'), 'w+') as err:
            process = subprocess.Popen([PROGRAM], env=env, cwd=folder, stdout=subprocess.DEVNULL, stderr=err)
            try:
                window = []
                wait_for(lambda: window.append(game_window(server)) or window[-1], START_LIMIT, 'the window')
                g = Game(server, window[-1], process)
                if 'BASALT_FULLSCREEN' in settings:
                    root = tuple(int(v) for v in screen.split('x')[:2])
                    wait_for(lambda: g.geometry()[1] == root, START_LIMIT, 'the window filling the display')
                wait_for(lambda: g.shows(LANGUAGE_ROW, orange), START_LIMIT, 'the language choice')
                x_tool(server, 'xdotool', 'windowfocus', '--sync', g.window)
                g.key('Return', lambda: g.shows(SOUND_KEY, green), 'the sound question')
                g.key('F2', lambda: g.shows(PANEL_EDGE, yellow), 'the letter keyboard')
                send_taps(g, [LETTERS.index(letter) for letter in name] + [OK_KEY], managed)
                wait_for(lambda: first_name(folder) is not None, START_LIMIT, 'the player stored')
                typed = first_name(folder)
            finally:
                process.terminate()
                process.wait(START_LIMIT)
            err.seek(0)
            assert typed == name, 'taps on %s typed %s; stderr: %s' % (name, typed, err.read()[-2000:])
        return 'typed %s' % typed
    finally:
        if wm:
            wm.end()
        server.end()
        shutil.rmtree(folder, ignore_errors=True)


# Four taps on four keys at scale 1; taps on one key in a row at scale 2 (a
# display that holds the window); a longer name in desktop full screen,
# whose placement is scale 2 on this display, under a window manager.
CASES = [
    ('RUTH', '1024x768x24', {'BASALT_WINDOW_SCALE': '1'}, False),
    ('ANNA', '1024x1400x24', {'BASALT_WINDOW_SCALE': '2'}, False),
    ('MAXWELL', '1600x1400x24', {'BASALT_FULLSCREEN': '1'}, True),
]


def main():
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(len(CASES)) as pool:
        futures = {pool.submit(run, *case): case[0] for case in CASES}
        for future in concurrent.futures.as_completed(futures):
            try:
                print('ok   %s: %s' % (futures[future], future.result()))
            except Exception as e:  # noqa: BLE001 (every failure is reported by its case)
                failed += 1
                print('FAIL %s: %s' % (futures[future], e))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
