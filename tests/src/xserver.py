"""What the tests that run the program on an X server of its own share:
Xvfb on a display it picks itself (-displayfd, as scripts/xvfb.sh starts
it), a window manager on it, the X tools run against it, whether a client
holds the pointer, the game's window found on it, a wait for a condition
with a bound, and the environment of a run with a home, a record store and a
runtime folder of its own."""
import contextlib
import ctypes
import os
import socket
import subprocess
import threading
import time

# A limit that only a fault reaches (a program that hangs, a machine far too busy).
START_LIMIT = 120


def wait_for(condition, limit, what):
    deadline = time.monotonic() + limit
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError('waited %d s in vain for %s' % (limit, what))
        time.sleep(0.05)


class XServer:
    """Xvfb on a display it picks itself (-displayfd), as scripts/xvfb.sh starts it."""

    def __init__(self, folder, screen='1024x768x24'):
        read, write = os.pipe()
        self.log = open(os.path.join(folder, 'xvfb.log'), 'w')
        # -noreset: a server resets as its last client leaves, and a client
        # still opening its connection then (a window manager slow to start
        # while the test's tools come and go) can lose it.
        self.process = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', screen,
                                         '-nolisten', 'tcp', '-noreset'], pass_fds=(write,), stdout=self.log,
                                        stderr=subprocess.STDOUT)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            self.process.wait(START_LIMIT)
            raise AssertionError('Xvfb named no display')
        self.display = ':' + number

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(START_LIMIT)
        self.log.close()


class WindowManager:
    """openbox on the server, as the X11 check runs it (scripts/xvfb.sh), once
    it manages the screen (its check window named on the root)."""

    def __init__(self, server, folder):
        self.log = open(os.path.join(folder, 'openbox.log'), 'w')
        self.process = subprocess.Popen(['openbox', '--sm-disable'], env=dict(os.environ, DISPLAY=server.display),
                                        stdout=self.log, stderr=subprocess.STDOUT)

        def managing():
            if self.process.poll() is not None:
                self.log.close()
                with open(self.log.name) as log:
                    said = ' / '.join(line.strip() for line in log if line.strip())
                raise AssertionError('openbox ended (status %d): %s' % (self.process.returncode, said or 'no word'))
            return 'window id' in x_tool(server, 'xprop', '-root', '_NET_SUPPORTING_WM_CHECK')

        wait_for(managing, START_LIMIT, 'the window manager')

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(START_LIMIT)
        self.log.close()


_xlib = ctypes.CDLL('libX11.so.6')
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XGrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint, ctypes.c_int,
                               ctypes.c_int, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
_xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
GRAB_MODE_ASYNC, GRAB_SUCCESS = 1, 0


def pointer_free(server, window):
    """Whether no client holds the pointer or keeps it frozen (a window
    manager looking at a click, a press's own grab until its release): a
    grab of it on window, the pointer's own window, succeeds. The grab ends
    with the connection, at once; on the pointer's window it makes no
    crossing events."""
    display = _xlib.XOpenDisplay(server.display.encode())
    if not display:
        raise AssertionError('no connection to %s' % server.display)
    try:
        return _xlib.XGrabPointer(display, int(window, 0), 0, 0, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC, 0, 0,
                                  0) == GRAB_SUCCESS
    finally:
        _xlib.XCloseDisplay(display)


def x_tool(server, *command):
    return subprocess.run(command, env=dict(os.environ, DISPLAY=server.display), capture_output=True, text=True,
                          timeout=START_LIMIT).stdout


def game_window(server):
    """The id of the game's top window once it is shown, else None."""
    for line in x_tool(server, 'xwininfo', '-root', '-tree').splitlines():
        if '"Cube Harbour"' in line:
            window = line.split()[0]
            return window if 'IsViewable' in x_tool(server, 'xwininfo', '-id', window) else None
    return None


def game_env(server, folder, **settings):
    """The environment of a run on the server with a home, a record store
    and a runtime folder of its own in folder, and the settings given."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(('SDL_', 'BASALT_', 'XDG_', 'WAYLAND'))}
    env.update(DISPLAY=server.display, SDL_VIDEODRIVER='x11', SDL_AUDIODRIVER='dummy', HOME=folder,
               XDG_RUNTIME_DIR=folder, BASALT_RUNTIME_DIR=folder,
               BASALT_REGISTRY_DB=os.path.join(folder, 'registry.db'))
    env.update(settings)
    return env


class Requests:
    """The requests in what a client sends, read as it comes: the major
    opcode of each one a chunk completes ('setup' for the connection's first
    message)."""

    def __init__(self):
        self.pending, self.setup, self.order = b'', True, 'little'

    def read(self, data):
        self.pending += data
        opcodes = []
        while True:
            if self.setup and len(self.pending) >= 12:
                self.order = 'little' if self.pending[0] == ord('l') else 'big'
                length = 12 + sum((int.from_bytes(self.pending[i:i + 2], self.order) + 3) // 4 * 4 for i in (6, 8))
                opcode = 'setup'
            elif not self.setup and len(self.pending) >= 4:
                length = int.from_bytes(self.pending[2:4], self.order) * 4
                if length == 0 and len(self.pending) >= 8:  # BIG-REQUESTS
                    length = int.from_bytes(self.pending[4:8], self.order) * 4
                opcode = self.pending[0]
            else:
                return opcodes
            if length == 0 or len(self.pending) < length:
                return opcodes
            self.pending, self.setup = self.pending[length:], False
            opcodes.append(opcode)


class CuttingProxy:
    """A display of its own in front of server, which ends at a chosen point
    of the game's conversation with it, however fast the machine: each
    connection the game opens to it is passed on to the server both ways,
    read in chunks (what one read takes: the requests the game flushed
    together, or what the server answered), each chunk a moment the game can
    tell from the others. cut_at(number, opcodes) is asked for each chunk
    before it is passed on, with its number (from 0, across the game's
    connections and both ways) and, for the game's chunks, the major opcodes
    of the requests it ends (Requests; None for the server's). When it
    answers True the display ends there as an X server's end ends it: the
    game's connections are cut (a chunk of the game's before the server has
    it, one of the server's once the game has it) and new ones refused. The
    server behind it goes on, for other proxies. chunks lists what went
    through, cut the number of the chunk the display ended at (None while it
    lives)."""

    def __init__(self, server, cut_at):
        self.server, self.cut_at = server, cut_at
        self.chunks, self.cut = [], None
        self.sockets = []
        self.lock = threading.Lock()
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        # Xlib looks for a local display's socket in the abstract namespace
        # first; binding there takes a free number at once.
        for number in range(7000 + os.getpid() % 1000, 65535):
            try:
                self.listener.bind('\0/tmp/.X11-unix/X%d' % number)
                break
            except OSError:
                continue
        self.listener.listen(8)
        self.display = ':%d' % number
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                game, _ = self.listener.accept()
            except OSError:
                return
            upstream = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            with self.lock:
                self.sockets += [game, upstream]
            try:
                if self.cut is not None:
                    raise OSError('cut')
                upstream.connect('/tmp/.X11-unix/X' + self.server.display[1:])
            except OSError:
                self._close(game, upstream)
                continue
            threading.Thread(target=self._forward, args=(game, upstream, Requests()), daemon=True).start()
            threading.Thread(target=self._forward, args=(upstream, game, None), daemon=True).start()

    def _forward(self, source, target, requests):
        try:
            while data := source.recv(65536):
                opcodes = requests.read(data) if requests else None
                with self.lock:
                    if self.cut is not None:
                        break
                    if self.cut_at(len(self.chunks), opcodes):
                        self.cut = len(self.chunks)
                    if self.cut is None or not requests:
                        self.chunks.append(opcodes)
                if self.cut is None or not requests:
                    target.sendall(data)
                if self.cut is not None:
                    break
        except OSError:
            pass
        if self.cut is not None:
            self.end()
        self._close(source, target)

    def _close(self, *sockets):
        for s in sockets:
            with contextlib.suppress(OSError):
                s.shutdown(socket.SHUT_RDWR)

    def end(self):
        """Stops listening and cuts every connection."""
        with contextlib.suppress(OSError):
            self.listener.shutdown(socket.SHUT_RDWR)
        self.listener.close()
        with self.lock:
            self._close(*self.sockets)
