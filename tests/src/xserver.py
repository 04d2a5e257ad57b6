"""What the tests that run the program on an X server of its own share:
Xvfb on a display it picks itself (-displayfd, as scripts/xvfb.sh starts
it), a window manager on it, the X tools run against it, whether a client
holds the pointer, the game's window found on it, a wait for a condition
with a bound, and the environment of a run with a home, a record store and a
runtime folder of its own."""
import ctypes
import os
import subprocess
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
