"""Drawing helpers shared by the art: scale classes, cube faces, symbols,
frames and text."""
import math
import os

from PIL import Image, ImageDraw, ImageFont

FONT_DIR = '/usr/share/fonts/truetype/dejavu'
_fonts = {}


def font(size, bold=True):
    key = (size, bold)
    if key not in _fonts:
        name = 'DejaVuSans-Bold.ttf' if bold else 'DejaVuSans.ttf'
        _fonts[key] = ImageFont.truetype(os.path.join(FONT_DIR, name), max(6, size))
    return _fonts[key]


class Scale:
    """One scale class: folder name, factor against the 240x320 class, the
    board cell and the largest screen of the class."""

    def __init__(self, folder, factor, cell, screen):
        self.folder, self.f, self.cell, self.screen = folder, factor, cell, screen

    def __call__(self, v):
        return max(1, int(round(v * self.f)))


CLASSES = {
    's': Scale('s', 0.7, 18, (176, 220)),
    'q': Scale('q', 1.0, 26, (320, 320)),
    'v': Scale('v', 2.0, 52, (800, 800)),
}

# Cube colours 1..6: top, left and right faces, and the symbol that tells
# them apart without colour.
HUES = [
    ((255, 51, 51), (204, 0, 0), (153, 0, 0), 'circle'),
    ((51, 204, 51), (0, 153, 0), (0, 102, 0), 'triangle'),
    ((51, 102, 255), (0, 51, 204), (0, 0, 153), 'square'),
    ((255, 255, 51), (204, 204, 0), (153, 153, 0), 'plus'),
    ((204, 102, 255), (153, 51, 204), (102, 0, 153), 'cross'),
    ((255, 153, 51), (204, 102, 0), (153, 51, 0), 'bars'),
]
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
GOLD = (255, 204, 0)
DARK = (17, 34, 68)


def canvas(w, h, fill=(0, 0, 0, 0)):
    img = Image.new('RGBA', (max(1, int(w)), max(1, int(h))), fill)
    return img, ImageDraw.Draw(img)


def cube_polys(w, h, ox=0, oy=0):
    top = [(ox + w / 2, oy), (ox + w - 1, oy + 0.351 * h), (ox + w / 2, oy + 0.702 * h - 1),
           (ox, oy + 0.351 * h)]
    left = [(ox, oy + 0.351 * h), (ox + w / 2, oy + 0.702 * h - 1), (ox + w / 2, oy + h - 1),
            (ox, oy + 0.649 * h)]
    right = [(ox + w / 2, oy + 0.702 * h - 1), (ox + w - 1, oy + 0.351 * h), (ox + w - 1, oy + 0.649 * h),
             (ox + w / 2, oy + h - 1)]
    return top, left, right


def draw_cube(d, w, h, top, left, right, ox=0, oy=0, outline=BLACK):
    t, l, r = cube_polys(w, h, ox, oy)
    d.polygon(l, fill=left, outline=outline)
    d.polygon(r, fill=right, outline=outline)
    d.polygon(t, fill=top, outline=outline)


def symbol(d, kind, cx, cy, size, fill=WHITE, outline=BLACK):
    """A symbol centred at (cx, cy), squashed to lie on the cube's top face."""
    s = size / 2
    sy = s * 0.72
    if kind == 'circle':
        d.ellipse([cx - s, cy - sy, cx + s, cy + sy], fill=fill, outline=outline)
    elif kind == 'triangle':
        d.polygon([(cx, cy - sy - 1), (cx + s + 1, cy + sy), (cx - s - 1, cy + sy)], fill=fill, outline=outline)
    elif kind == 'square':
        d.rectangle([cx - s * 0.85, cy - sy * 0.85, cx + s * 0.85, cy + sy * 0.85], fill=fill, outline=outline)
    elif kind == 'plus':
        t = max(1, s / 2.6)
        d.rectangle([cx - s, cy - t * 0.8, cx + s, cy + t * 0.8], fill=fill, outline=outline)
        d.rectangle([cx - t, cy - sy - 1, cx + t, cy + sy + 1], fill=fill, outline=outline)
        d.rectangle([cx - s + 1, cy - t * 0.8 + 1, cx + s - 1, cy + t * 0.8 - 1], fill=fill)
    elif kind == 'cross':
        t = max(1.0, s / 2.8)
        for sx in (1, -1):
            d.polygon([(cx - s * sx, cy - sy), (cx - s * sx + t * sx * 1.4, cy - sy),
                       (cx + s * sx, cy + sy), (cx + s * sx - t * sx * 1.4, cy + sy)],
                      fill=fill, outline=outline)
    elif kind == 'bars':
        t = max(1, sy / 2.5)
        d.rectangle([cx - s, cy - sy, cx + s, cy - sy + 2 * t], fill=fill, outline=outline)
        d.rectangle([cx - s, cy + sy - 2 * t, cx + s, cy + sy], fill=fill, outline=outline)
    elif kind == 'star':
        pts = []
        for k in range(10):
            a = -math.pi / 2 + k * math.pi / 5
            rr = s if k % 2 == 0 else s * 0.45
            pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a) * 0.9))
        d.polygon(pts, fill=fill, outline=outline)
    elif kind == 'coin':
        d.ellipse([cx - s, cy - s, cx + s, cy + s], fill=fill, outline=outline)
        d.ellipse([cx - s / 2, cy - s / 2, cx + s / 2, cy + s / 2], outline=outline)
    elif kind == 'bolt':
        d.polygon([(cx + s * 0.3, cy - s), (cx - s * 0.6, cy + s * 0.15), (cx, cy + s * 0.15),
                   (cx - s * 0.3, cy + s), (cx + s * 0.6, cy - s * 0.15), (cx, cy - s * 0.15)],
                  fill=fill, outline=outline)
    elif kind == 'flame':
        d.ellipse([cx - s * 0.7, cy - s * 0.2, cx + s * 0.7, cy + s], fill=fill, outline=outline)
        d.polygon([(cx - s * 0.7, cy + s * 0.35), (cx, cy - s), (cx + s * 0.7, cy + s * 0.35)], fill=fill)
        d.line([(cx - s * 0.7, cy + s * 0.35), (cx, cy - s), (cx + s * 0.7, cy + s * 0.35)], fill=outline)
    elif kind == 'arrow_up':
        d.polygon([(cx, cy - s), (cx + s, cy), (cx + s / 3, cy), (cx + s / 3, cy + s), (cx - s / 3, cy + s),
                   (cx - s / 3, cy), (cx - s, cy)], fill=fill, outline=outline)
    else:
        raise ValueError(kind)


def text_size(txt, size, bold=True):
    box = font(size, bold).getbbox(txt)
    return box[2] - box[0], box[3] - box[1], box


def draw_text(d, xy, txt, size, fill=WHITE, outline=None, anchor='mm', bold=True):
    f = font(size, bold)
    if outline is not None:
        x, y = xy
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                if dx or dy:
                    d.text((x + dx, y + dy), txt, font=f, fill=outline, anchor=anchor)
    d.text(xy, txt, font=f, fill=fill, anchor=anchor)


def panel(w, h, fill, border, radius=3, width=1):
    img, d = canvas(w, h)
    d.rounded_rectangle([0, 0, w - 1, h - 1], radius=radius, fill=fill, outline=border, width=width)
    return img


def gradient(w, h, top, bottom):
    img = Image.new('RGB', (w, h))
    d = ImageDraw.Draw(img)
    for y in range(h):
        t = y / max(1, h - 1)
        d.line([(0, y), (w, y)], fill=tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)))
    return img


def nine_pieces(tile, fill, border, light):
    """Corner, edge and centre tiles of a framed panel: TL, T, TR, L, C, R, BL, B, BR."""
    out = []
    for row in range(3):
        for col in range(3):
            img, d = canvas(tile, tile, fill + (255,))
            if row == 0:
                d.line([(0, 0), (tile, 0)], fill=border)
                d.line([(0, 1), (tile, 1)], fill=light)
            if row == 2:
                d.line([(0, tile - 1), (tile, tile - 1)], fill=border)
            if col == 0:
                d.line([(0, 0), (0, tile)], fill=border)
                d.line([(1, 1 if row == 0 else 0), (1, tile)], fill=light)
            if col == 2:
                d.line([(tile - 1, 0), (tile - 1, tile)], fill=border)
            out.append(img)
    # Round the outer corners off.
    for i, (cx, cy) in zip((0, 2, 6, 8), ((0, 0), (tile - 1, 0), (0, tile - 1), (tile - 1, tile - 1))):
        out[i].putpixel((cx, cy), (0, 0, 0, 0))
    return out
