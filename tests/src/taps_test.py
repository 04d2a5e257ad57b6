#!/usr/bin/env python3
"""Taps on the first run's letter keyboard through a real X server, as a
player's stylus or mouse makes them: xdotool moves the pointer onto each
key, presses and releases it, the taps of a name and of the OK key after it
sent at once, so that they fall within one frame of the game (the X server
sends a motion before each press, as it does for a real pointer). Each tap
acts on the key it landed on, in order: the player list the game then stores
holds the name.

The game runs at 480x640 with a window scale of 1, with a home, a record
store and an X server of its own per case, the cases at once. The screens on
the way (the language choice, the sound question, the keyboard) are told by
their colours where the game draws them at that size.

usage: taps_test.py PROGRAM
"""
import concurrent.futures
import contextlib
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

from PIL import ImageGrab

from xserver import START_LIMIT, XServer, game_env, game_window, wait_for, x_tool

PROGRAM = os.path.abspath(sys.argv[1])
LETTERS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ'
# The keyboard at 480x640: six keys a row, the first key's centre and the
# distance between keys, in window pixels at scale 1; its OK key ends the
# entry, after the letters.
COLUMNS, FIRST, STEP = 6, (56, 208), (74, 55)
OK_KEY = 28
# Window points and what each screen shows there.
LANGUAGE_ROW = (100, 294)  # the chosen language's row, orange
SOUND_KEY = (400, 617)  # the sound question's right soft key, green
PANEL_EDGE = (3, 300)  # the keyboard panel's left edge, yellow


def orange(p):
    return p[0] > 180 and 70 < p[1] < 140 and p[2] < 50


def green(p):
    return p[0] < 40 and p[1] > 80 and p[2] < 80


def yellow(p):
    return p[0] > 200 and p[1] > 160 and p[2] < 60


class Game:
    def __init__(self, server, window):
        self.server, self.window = server, window
        info = x_tool(server, 'xwininfo', '-id', window)
        self.left = int(info.split('Absolute upper-left X:')[1].split()[0])
        self.top = int(info.split('Absolute upper-left Y:')[1].split()[0])

    def pixel(self, point):
        x, y = self.left + point[0], self.top + point[1]
        return ImageGrab.grab(bbox=(x, y, x + 1, y + 1), xdisplay=self.server.display).getpixel((0, 0))

    def shows(self, point, colour):
        return colour(self.pixel(point))

    def press_until(self, key, gone):
        """Presses key until the screen it was meant for is gone: a key that
        comes while the screen is still being made is not lost on the test."""
        def pressed():
            x_tool(self.server, 'xdotool', 'key', key)
            return gone()
        wait_for(pressed, START_LIMIT, 'the screen after %s' % key)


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


def run(name):
    folder = tempfile.mkdtemp(prefix='taps_test.')
    server = XServer(folder)
    try:
        env = game_env(server, folder, BASALT_SCREEN='480x640', BASALT_WINDOW_SCALE='1')
        with open(os.path.join(folder, 'stderr'), 'w+') as err:
            game = subprocess.Popen([PROGRAM], env=env, cwd=folder, stdout=subprocess.DEVNULL, stderr=err)
            try:
                window = []
                wait_for(lambda: window.append(game_window(server)) or window[-1], START_LIMIT, 'the window')
                g = Game(server, window[-1])
                wait_for(lambda: g.shows(LANGUAGE_ROW, orange), START_LIMIT, 'the language choice')
                x_tool(server, 'xdotool', 'windowfocus', '--sync', g.window)
                keyboard = lambda: g.shows(PANEL_EDGE, yellow)  # noqa: E731
                g.press_until('Return', lambda: g.shows(SOUND_KEY, green) or keyboard())
                g.press_until('F2', keyboard)
                taps = []
                for cell in [LETTERS.index(letter) for letter in name] + [OK_KEY]:
                    x, y = key_centre(cell)
                    taps += ['mousemove', '--window', g.window, str(x), str(y), 'mousedown', '1', 'mouseup', '1']
                x_tool(server, 'xdotool', *taps)
                wait_for(lambda: first_name(folder) is not None, START_LIMIT, 'the player stored')
                typed = first_name(folder)
            finally:
                game.terminate()
                game.wait(START_LIMIT)
            err.seek(0)
            assert typed == name, 'taps on %s typed %s; stderr: %s' % (name, typed, err.read()[-2000:])
        return 'typed %s' % typed
    finally:
        server.end()
        shutil.rmtree(folder, ignore_errors=True)


# Four taps on four keys, taps on one key in a row, and a longer name.
NAMES = ['RUTH', 'ANNA', 'MAXWELL']


def main():
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(len(NAMES)) as pool:
        futures = {pool.submit(run, name): name for name in NAMES}
        for future in concurrent.futures.as_completed(futures):
            try:
                print('ok   %s: %s' % (futures[future], future.result()))
            except Exception as e:  # noqa: BLE001 (every failure is reported by its case)
                failed += 1
                print('FAIL %s: %s' % (futures[future], e))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
