#!/usr/bin/env python3
"""The program's window on a real X server (Xvfb), through each display
driver: it shows the game's own icon (the desktop icon of its size, read
back as the window manager reads it, from _NET_WM_ICON), and an X server
that goes away under the running game ends it within a bound: status 1,
exactly one line naming the display, and the player's records kept as at any
other end (the record store closed in order, its log folded in). Once more
while the start still holds its first logo, before any record is written.

Each case runs the real executable with a home, a registry and an X server
of its own, the cases at once.

usage: display_test.py PROGRAM ICON_PNG
"""
import concurrent.futures
import contextlib
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

from PIL import Image

from xserver import START_LIMIT, XServer, game_env, game_window, wait_for, x_tool

PROGRAM, ICON = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
# A limit that only a fault reaches, as START_LIMIT is; the times taken are printed.
END_LIMIT = 10
# What a program built with AddressSanitizer may leave behind (its own end).
SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'display-lsan-suppressions.txt')
LINE = re.compile(r'Error!: the display :\d+ went away \(its X server ended or broke the connection\)\n')


def expected_icon():
    img = Image.open(ICON).convert('RGBA')
    return [img.size[0], img.size[1]] + [a << 24 | r << 16 | g << 8 | b for r, g, b, a in img.getdata()]


def window_icon(server, window):
    text = x_tool(server, 'xprop', '-id', window, '-notype', '32c', '_NET_WM_ICON')
    if '=' not in text:
        return None
    return [int(v) for v in text.split('=', 1)[1].replace(',', ' ').split()]


def records(folder):
    """What the record store holds: its rows (None before it has its table),
    and the files beside it (its log, while a connection is open)."""
    db = os.path.join(folder, 'registry.db')
    beside = sorted(n for n in os.listdir(folder) if n.startswith('registry.db-'))
    try:
        with contextlib.closing(sqlite3.connect('file:%s?mode=ro' % db, uri=True)) as c:
            return c.execute('SELECT COUNT(*) FROM vals').fetchone()[0], beside
    except sqlite3.Error:
        return None, beside


def run(driver, during_start):
    folder = tempfile.mkdtemp(prefix='display_test.')
    server = XServer(folder)
    try:
        env = game_env(server, folder)
        env['LSAN_OPTIONS'] = ':'.join(filter(None, [env.get('LSAN_OPTIONS'), 'suppressions=' + SUPPRESSIONS,
                                                     'print_suppressions=0']))
        if driver == 'extesc':
            # Its frame buffer is RGB565: on a 24-bit screen, one of the device's own.
            env['BASALT_FRAMEBUFFER'] = 'rgb565'
        err = open(os.path.join(folder, 'stderr'), 'w+')
        game = subprocess.Popen([PROGRAM, 'driver=' + driver], env=env, cwd=folder, stdout=subprocess.DEVNULL,
                                stderr=err)
        try:
            window = []
            wait_for(lambda: window.append(game_window(server)) or window[-1], START_LIMIT, 'the window')
            if not during_start:
                # SDL makes the window anew when a driver first draws through
                # GL, and gives the new one the icon once it is there.
                icon = []
                wait_for(lambda: icon.append(window_icon(server, game_window(server) or window[-1])) or icon[-1],
                         START_LIMIT, 'an icon on the window')
                assert icon[-1] == expected_icon(), 'the window shows an icon of %d x %d unlike %s' % (
                    icon[-1][0], icon[-1][1], ICON)
                # Records written: the run is past its start.
                wait_for(lambda: records(folder)[0], START_LIMIT, 'the first records')
            start = time.monotonic()
            server.end()
            status = game.wait(END_LIMIT)
            took = time.monotonic() - start
        finally:
            if game.poll() is None:
                game.kill()
                game.wait()
        err.seek(0)
        said = err.read()
        assert status == 1, 'status %d, stderr: %s' % (status, said[-3000:])
        assert LINE.fullmatch(said), 'stderr: %r' % said
        rows, beside = records(folder)
        if not during_start:
            assert rows and not beside, 'records %s, beside them %s' % (rows, beside)
        return 'ended %.2f s after its X server' % took
    finally:
        server.end()
        shutil.rmtree(folder, ignore_errors=True)


CASES = [('phal', False), ('gdi', False), ('extesc', False), ('phal', True)]


def main():
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(len(CASES)) as pool:
        futures = {pool.submit(run, *case): case for case in CASES}
        for future in concurrent.futures.as_completed(futures):
            driver, during_start = futures[future]
            name = 'driver=%s%s' % (driver, ', during the start' if during_start else '')
            try:
                print('ok   %s: %s' % (name, future.result()))
            except Exception as e:  # noqa: BLE001 (every failure is reported by its case)
                failed += 1
                print('FAIL %s: %s' % (name, e))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
