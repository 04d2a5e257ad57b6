#!/usr/bin/env python3
"""The program's window on a real X server (Xvfb), through each display
driver: it shows the game's own icon (the desktop icon of its size, read
back as the window manager reads it, from _NET_WM_ICON), and an X server
that goes away under the running game ends it: status 1, exactly one line
naming the display, and the player's records kept as at any
other end (the record store closed in order, its log folded in). Once more
while the start still holds its first logo, before any record is written.

Then at each point of the start's conversation with its display, which
takes the first second or less: the game talks to a stand-in display in
front of a server (CuttingProxy), which ends as an X server's end ends it at
a chosen chunk of what goes between them (what one read takes, which a
busy machine may merge): every sixth chunk before the window is made (the
connection's setup, the video's start), then every one from the request
that creates the window until its first frame showed in a run uncut (after
which the game says nothing to its display while its first logo holds: the
case above). However the start meets it, the run ends with status 1 and one
line: the display went away, or, for a display that ended before the window
was made, no display could be opened; never a signal, never a hang. Where
each cut came is read from the requests that reached the server, and some
cut must have come while the window was being made: its CreateWindow
through, its MapWindow not (the game's round trips between them keep these
chunks apart however they are merged).

Each case runs the real executable with a home and a registry of its own,
several at once; the first cases have an X server each, the cuts' displays
stand in front of one.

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

from PIL import Image, ImageGrab

from xserver import START_LIMIT, CuttingProxy, XServer, game_env, game_window, wait_for, x_tool

PROGRAM, ICON = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
# A limit that only a fault reaches (a game that never ends), as START_LIMIT
# is; the times taken are printed.
END_LIMIT = 120
# What a program built with AddressSanitizer may leave behind (its own end).
SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'display-lsan-suppressions.txt')
LINE = re.compile(r'Error!: the display :\d+ went away \(its X server ended or broke the connection\)\n')
NO_DISPLAY = re.compile(r'Error!: no display could be opened \(.*\)[^\n]*\n')
# The major opcodes of CreateWindow, which makes the game's window, and of
# MapWindow, which shows it once made.
CREATE_WINDOW, MAP_WINDOW = 1, 8
# Where a cut came in the window's making.
BEFORE, MAKING, MADE = 'before its window', 'while its window was made', 'its window made and mapped'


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


def start(display, folder, driver='phal'):
    """The program on display (an XServer or a CuttingProxy), with a home, a
    registry and stderr in folder."""
    env = game_env(display, folder)
    env['LSAN_OPTIONS'] = ':'.join(filter(None, [env.get('LSAN_OPTIONS'), 'suppressions=' + SUPPRESSIONS,
                                                 'print_suppressions=0']))
    if driver == 'extesc':
        # Its frame buffer is RGB565: on a 24-bit screen, one of the device's own.
        env['BASALT_FRAMEBUFFER'] = 'rgb565'
    err = open(os.path.join(folder, 'stderr'), 'w+')
    game = subprocess.Popen([PROGRAM, 'driver=' + driver], env=env, cwd=folder, stdout=subprocess.DEVNULL,
                            stderr=err)
    return game, err


def ending(game, err):
    """The program's status and what it said, once it has ended (within END_LIMIT)."""
    try:
        status = game.wait(END_LIMIT)
    finally:
        if game.poll() is None:
            game.kill()
            game.wait()
    err.seek(0)
    return status, err.read()


def run(driver, during_start):
    folder = tempfile.mkdtemp(prefix='display_test.')
    server = XServer(folder)
    try:
        game, err = start(server, folder, driver)
        try:
            window = []
            wait_for(lambda: window.append(game_window(server)) or window[-1], START_LIMIT, 'the window')
            if not during_start:
                # The icon is set before the window shows.
                icon = window_icon(server, window[-1])
                assert icon == expected_icon(), 'the window shows %s, unlike %s' % (
                    'an icon of %d x %d' % tuple(icon[:2]) if icon else 'no icon', ICON)
                # Records written: the run is past its start.
                wait_for(lambda: records(folder)[0], START_LIMIT, 'the first records')
            began = time.monotonic()
            server.end()
        finally:
            status, said = ending(game, err)
        took = time.monotonic() - began
        assert status == 1, 'status %d, stderr: %s' % (status, said[-3000:])
        assert LINE.fullmatch(said), 'stderr: %r' % said
        rows, beside = records(folder)
        if not during_start:
            assert rows and not beside, 'records %s, beside them %s' % (rows, beside)
        return 'ended %.2f s after its X server' % took
    finally:
        server.end()
        shutil.rmtree(folder, ignore_errors=True)


def cut_at(anchor, n):
    """The chunk a cut comes at: the game's n-th ('start'), or the n-th after
    the one with its window's CreateWindow ('window')."""
    created = []

    def cut(number, opcodes):
        if anchor == 'start':
            return number == n
        if not created and opcodes and CREATE_WINDOW in opcodes:
            created.append(number)
        return bool(created) and number == created[0] + n
    return cut


def stage(chunks):
    """How far the window's making had gone, by the requests that reached the server."""
    sent = set().union(*filter(None, chunks))
    return BEFORE if CREATE_WINDOW not in sent else MAKING if MAP_WINDOW not in sent else MADE


def run_cut(server, anchor, n, stages):
    """A run cut at the chunk cut_at(anchor, n) picks; adds where it came to stages."""
    folder = tempfile.mkdtemp(prefix='display_test.')
    proxy = CuttingProxy(server, cut_at(anchor, n))
    try:
        game, err = start(proxy, folder)
        try:
            wait_for(lambda: proxy.cut is not None or game.poll() is not None, START_LIMIT, 'the chunk to cut at')
        finally:
            status, said = ending(game, err)
        assert proxy.cut is not None, 'ended before the cut: status %d, stderr: %r' % (status, said[-3000:])
        where = stage(proxy.chunks)
        assert status == 1, 'status %d, stderr: %s' % (status, said[-3000:])
        assert LINE.fullmatch(said) or (where == BEFORE and NO_DISPLAY.fullmatch(said)), 'stderr: %r' % said
        rows, beside = records(folder)
        assert not beside, 'records %s, beside them %s' % (rows, beside)
        stages.append(where)
        return 'cut at chunk %d, %s: %s' % (proxy.cut, where, said.split(' (')[0])
    finally:
        proxy.end()
        shutil.rmtree(folder, ignore_errors=True)


# A driver, and whether the X server ends while the start holds its first logo.
CASES = [('phal', False), ('gdi', False), ('extesc', False), ('phal', True)]


def start_conversation(server, folder):
    """Where the window's creation lies in the game's conversation, uncut: the
    number of the chunk with its CreateWindow, and how many chunks had gone
    through once its first frame showed (the screen no longer one colour)."""
    proxy = CuttingProxy(server, lambda number, opcodes: False)
    try:
        game, err = start(proxy, folder)
        try:
            wait_for(lambda: game_window(server) and ImageGrab.grab(xdisplay=server.display).getcolors(1) is None,
                     START_LIMIT, 'the first frame')
            chunks = proxy.chunks[:]
        finally:
            game.kill()
            game.wait()
            err.close()
        created = [n for n, chunk in enumerate(chunks) if chunk and CREATE_WINDOW in chunk]
        assert created, 'the first frame showed, but no CreateWindow went to the server: %s' % chunks
        return created[0], len(chunks)
    finally:
        proxy.end()


def main():
    failed = 0
    folder = tempfile.mkdtemp(prefix='display_test.')
    # The cuts' displays stand in front of one server, which goes on.
    server = XServer(folder)
    try:
        with concurrent.futures.ThreadPoolExecutor(6) as pool:
            futures = {pool.submit(run, *case): 'driver=%s%s' % (case[0], ', during the start' if case[1] else '')
                       for case in CASES}
            # Where the game's conversation is cut: every sixth chunk before
            # its window (the connection's setup, the video's start), then
            # each one from the window's creation until its first frame showed.
            created, shown = start_conversation(server, folder)
            cuts = [('start', n) for n in range(0, created, 6)] + [('window', n) for n in range(shown - created)]
            stages = []
            futures.update({pool.submit(run_cut, server, *cut, stages): 'a cut at the %s chunk %s' % (
                'start\'s' if cut[0] == 'start' else 'window\'s', cut[1]) for cut in cuts})
            for future in concurrent.futures.as_completed(futures):
                name = futures[future]
                try:
                    print('ok   %s: %s' % (name, future.result()))
                except Exception as e:  # noqa: BLE001 (every failure is reported by its case)
                    failed += 1
                    print('FAIL %s: %s' % (name, e))
        if MAKING not in stages:
            failed += 1
            print('FAIL no cut came while the window was made (its CreateWindow through, its MapWindow not): %s'
                  % ', '.join(sorted(set(stages))))
    finally:
        server.end()
        shutil.rmtree(folder, ignore_errors=True)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
