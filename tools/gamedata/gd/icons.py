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


# The size of the window's icon compiled into the program; the desktop
# scales it for its task bar and switcher.
WINDOW_ICON_SIZE = 64


def write_icon_source(path, size=WINDOW_ICON_SIZE):
    """Writes a C++ source holding the icon of that size as the window
    takes it: 0xAARRGGBB pixels row by row, the same pixels as the desktop
    icon of that size."""
    if size not in SIZES:
        raise GenError('the window icon must be one of the desktop sizes %s' % ', '.join(map(str, SIZES)))
    pixels = ['0x%02X%02X%02X%02X' % (a, r, g, b) for r, g, b, a in icon(size).getdata()]
    rows = [', '.join(pixels[i:i + 8]) for i in range(0, len(pixels), 8)]
    text = ('// The window\'s icon, %d x %d pixels, 0xAARRGGBB row by row: the desktop icon\n'
            '// of that size. Written by tools/gamedata/gen.py --icon-source; not edited.\n'
            '#include "src/WindowIcon.h"\n\n'
            '#include <cstdint>\n\n'
            'namespace {\n\n'
            'constexpr uint32_t kPixels[%d] = {\n    %s,\n};\n\n'
            '}  // namespace\n\n'
            'ApplicationIcon windowIcon()\n{\n    return {%d, %d, kPixels};\n}\n'
            % (size, size, size * size, ',\n    '.join(rows), size, size))
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, 'w') as f:
        f.write(text)
