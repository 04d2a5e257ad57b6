"""The program's icon for the desktop, at the sizes of the hicolor theme:
the board's cubes in their colours and symbols, as the splash shows them."""
import io
import os

from PIL import Image

from . import draw as D
from .binio import GenError
from .draw import HUES, canvas

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
# Drawn this many times larger and scaled down, so that the edges are smooth.
OVERSAMPLE = 8
# Below this size three cubes blur into one: a single cube stands for them.
PILE_FROM = 32


def _cube(d, n, hue, ox, oy):
    t, l, r, shape = HUES[hue]
    D.draw_cube(d, n, n, t, l, r, ox=ox, oy=oy, outline=D.BLACK)
    D.symbol(d, shape, ox + n / 2, oy + n * 0.351, n * 0.36)


def icon(size):
    """The icon at size x size pixels, RGBA."""
    big = size * OVERSAMPLE
    img, d = canvas(big, big)
    if size < PILE_FROM:
        _cube(d, big, 0, 0, 0)
    else:
        # Two cubes side by side and one in the notch above them, the pile
        # centred in the square.
        n = big / 2
        top = (big - n * 1.649) / 2
        _cube(d, n, 0, n / 2, top)
        _cube(d, n, 1, 0, top + n * 0.649)
        _cube(d, n, 2, n, top + n * 0.649)
    return img.resize((size, size), Image.LANCZOS)


def write_icons(folder, name):
    """Writes folder/<N>x<N>/apps/<name>.png for every size."""
    for size in SIZES:
        out = io.BytesIO()
        img = icon(size)
        if img.size != (size, size) or img.getextrema()[3][1] == 0:
            raise GenError('the %dx%d icon came out empty' % (size, size))
        img.save(out, 'PNG', optimize=True)
        path = os.path.join(folder, '%dx%d' % (size, size), 'apps')
        os.makedirs(path, exist_ok=True)
        with open(os.path.join(path, name + '.png'), 'wb') as f:
            f.write(out.getvalue())
