"""The board's image sets: "img/Game" and "img/HelpCubes"."""
import math

from . import draw as D, fonts
from .draw import BLACK, GOLD, HUES, WHITE, canvas
from .imageset import ImageSet

PAIRS = [(a, b) for a in range(6) for b in range(a + 1, 6)]


def cube(sc, c, mark=None, top=None, sym=True):
    n = sc.cell
    img, d = canvas(n, n)
    t, l, r, shape = HUES[c]
    D.draw_cube(d, n, n, top or t, l, r)
    cx, cy = n / 2, 0.351 * n
    if sym:
        D.symbol(d, shape, cx, cy, n * 0.36)
    _mark(d, sc, mark)
    return img


def _mark(d, sc, mark):
    n = sc.cell
    # Marks sit on the two side faces so that the colour symbol stays visible.
    lx, rx, y = n * 0.25, n * 0.75, n * 0.69
    s = n * 0.26
    if mark == 'star':
        D.symbol(d, 'star', lx, y, s, GOLD)
        D.symbol(d, 'star', rx, y, s, GOLD)
    elif mark == 'coin':
        D.symbol(d, 'coin', lx, y, s * 0.9, GOLD)
        D.symbol(d, 'coin', rx, y, s * 0.9, GOLD)
    elif mark == 'crack':
        for x0, sgn in ((lx, 1), (rx, -1)):
            d.line([(x0 - s * 0.4 * sgn, y - s * 0.7), (x0, y - s * 0.1), (x0 - s * 0.3 * sgn, y + s * 0.3),
                    (x0 + s * 0.2 * sgn, y + s * 0.7)], fill=BLACK, width=max(1, int(sc(1.2))))
    elif mark in ('lift_l', 'lift_r'):
        D.symbol(d, 'arrow_up', lx if mark == 'lift_l' else rx, y, s * 1.1, WHITE)
    elif mark == 'morph':
        for x0 in (lx, rx):
            for k, col in enumerate(((255, 51, 51), (51, 204, 51), (51, 102, 255))):
                d.ellipse([x0 - s / 2 + k * s / 3 - 1, y - s / 4, x0 - s / 2 + k * s / 3 + s / 3, y + s / 4 + 1],
                          fill=col, outline=BLACK)


def shrink(sc, img, k, total, sparkle=True):
    """Frame k of a removal: the picture shrinks toward its centre with sparks."""
    n = sc.cell
    out, d = canvas(n, n)
    f = 1 - (k + 1) / (total + 1)
    size = max(1, int(n * f))
    small = img.resize((size, size), resample=0)
    out.alpha_composite(small, ((n - size) // 2, (n - size) // 2))
    if sparkle:
        r = n * 0.25 + n * 0.3 * k / total
        for a in range(0, 360, 60):
            x = n / 2 + r * math.cos(math.radians(a + 30 * k))
            y = n / 2 + r * math.sin(math.radians(a + 30 * k)) * 0.7
            d.rectangle([x - 1, y - 1, x + 1, y + 1], fill=WHITE)
    return out


def crumble(sc, img, k, total):
    """The picture breaks into four pieces that fall apart."""
    n = sc.cell
    out, _ = canvas(n, n)
    h = n // 2
    drop = int(n * 0.5 * (k + 1) / total)
    spread = int(n * 0.15 * (k + 1) / total)
    for (x, y), (dx, dy) in zip(((0, 0), (h, 0), (0, h), (h, h)), ((-1, 0), (1, 0), (-1, 1), (1, 1))):
        piece = img.crop((x, y, x + h, y + h))
        px, py = x + dx * spread, y + drop + dy * spread
        if py < n:
            out.alpha_composite(piece.crop((0, 0, h, min(h, n - py))), (max(0, min(n - h, px)), py))
    return out


def fade(img, alpha):
    out = img.copy()
    a = out.getchannel('A').point(lambda v: v if alpha >= 0.5 else 0)
    out.putalpha(a)
    return out


def blocker(sc):
    n = sc.cell
    img, d = canvas(n, n)
    D.draw_cube(d, n, n, (153, 153, 153), (102, 102, 102), (68, 68, 68))
    for x, y in ((0.5, 0.18), (0.3, 0.35), (0.7, 0.35), (0.5, 0.52)):
        d.ellipse([x * n - 1.5, y * n - 1, x * n + 1.5, y * n + 1], fill=(51, 51, 51))
    d.line([(n * 0.25, n * 0.6), (n * 0.25, n * 0.85)], fill=(51, 51, 51))
    d.line([(n * 0.75, n * 0.6), (n * 0.75, n * 0.85)], fill=(34, 34, 34))
    return img


def special(sc, kind):
    n = sc.cell
    img, d = canvas(n, n)
    if kind == 'explosive':
        D.draw_cube(d, n, n, (85, 85, 85), (51, 51, 51), (34, 34, 34))
        D.symbol(d, 'flame', n / 2, n * 0.33, n * 0.38, (255, 102, 0))
        D.symbol(d, 'flame', n * 0.25, n * 0.7, n * 0.22, (255, 204, 0))
        D.symbol(d, 'flame', n * 0.75, n * 0.7, n * 0.22, (255, 204, 0))
    else:
        D.draw_cube(d, n, n, (204, 255, 255), (102, 204, 255), (51, 153, 204))
        D.symbol(d, 'bolt', n / 2, n * 0.33, n * 0.4, (255, 255, 0))
        D.symbol(d, 'bolt', n * 0.25, n * 0.7, n * 0.24, (255, 255, 0))
        D.symbol(d, 'bolt', n * 0.75, n * 0.7, n * 0.24, (255, 255, 0))
    return img


def two_colour(sc, a, b):
    n = sc.cell
    img, d = canvas(n, n)
    ta, la, _, sa = HUES[a]
    tb, _, rb, sb = HUES[b]
    t, l, r = D.cube_polys(n, n)
    d.polygon(l, fill=la, outline=BLACK)
    d.polygon(r, fill=rb, outline=BLACK)
    d.polygon([t[0], t[2], t[3]], fill=ta)
    d.polygon([t[0], t[1], t[2]], fill=tb)
    d.polygon(t, outline=BLACK)
    d.line([t[0], t[2]], fill=BLACK)
    D.symbol(d, sa, n * 0.3, n * 0.351, n * 0.24)
    D.symbol(d, sb, n * 0.7, n * 0.351, n * 0.24)
    return img


def burst(sc, k, total, colours, size=None):
    n = size or sc.cell
    img, d = canvas(n, n)
    r = n * 0.15 + n * 0.35 * (k + 1) / total
    col = colours[min(len(colours) - 1, k * len(colours) // total)]
    d.ellipse([n / 2 - r, n / 2 - r * 0.8, n / 2 + r, n / 2 + r * 0.8], fill=col + (255,))
    inner = r * 0.6 * (1 - k / total)
    if inner > 1:
        d.ellipse([n / 2 - inner, n / 2 - inner * 0.8, n / 2 + inner, n / 2 + inner * 0.8], fill=(255, 255, 204))
    return img


def helpcubes(sc):
    s = ImageSet('img/HelpCubes')
    s.single(cube(sc, 0))
    s.single(cube(sc, 1, 'crack'))
    s.single(cube(sc, 2, 'morph'))
    s.single(cube(sc, 3, 'lift_l'))
    s.single(special(sc, 'explosive'))
    s.single(special(sc, 'flash'))
    s.single(blocker(sc))
    s.single(two_colour(sc, 0, 2))
    s.single(cube(sc, 4, 'star'))
    s.single(cube(sc, 5, 'coin'))
    return s


def labelled(w, h, text, size, fill, border, fg=WHITE):
    img = D.panel(w, h, fill, border)
    d = D.ImageDraw.Draw(img)
    D.draw_text(d, (w / 2, h / 2), text, size, fg, BLACK)
    return img


# The duel's bottom row, left to right: a star counter (108) as wide as the
# duel's state picture (avatar 4), a turn-time panel (105), the next-cube
# preview in the middle, the other panel (106) and counter (109). The panels
# stop short of the preview at every screen size, and are high enough that the
# turn banner above them (text and glow) stays above the preview too.
DUEL_PANEL = {'s': (32, 22), 'q': (40, 31), 'v': (80, 62)}


def duel_picture_size(sc):
    """The duel's state and opponent pictures (avatar 0..8) and star counters."""
    return sc(40)


def game(sc, font_files):
    s = ImageSet('img/Game')
    n = sc.cell
    # 0..8: nine-piece panel of the duel message.
    for img in D.nine_pieces(sc(8), (17, 34, 68), (153, 204, 255), (68, 102, 153)):
        s.single(img)
    for c in range(6):
        base = cube(sc, c)
        s.single(base)                                                     # 9 idle
        s.sequence([shrink(sc, base, k, 6) for k in range(6)])             # 10 removal
        cracked = cube(sc, c, 'crack')
        s.single(cracked)                                                  # 11 cracked
        s.sequence([crumble(sc, cracked, k, 6) for k in range(6)])         # 12 crumble
        s.single(cube(sc, c, 'lift_l'))                                    # 13 lift left
        s.single(cube(sc, c, 'lift_r'))                                    # 14 lift right
        s.single(cube(sc, c, 'star'))                                      # 15 bonus
        s.single(cube(sc, c, 'coin'))                                      # 16 money
        morph = cube(sc, c, 'morph')
        s.single(morph)                                                    # 17 recolouring
        s.sequence([shrink(sc, morph, k, 6, False) for k in range(6)])     # 18 dissolve 0..7
        s.sequence([shrink(sc, morph, 5 - k, 6, False) if k < 3 else shrink(sc, morph, k, 6)
                    for k in range(6)])                                    # 19 dissolve 8..15
        flash = []
        for k in range(6):
            img, d = canvas(n, n)
            if k < 3:
                D.draw_cube(d, n, n, WHITE, (221, 221, 221), (187, 187, 187))
            else:
                img = cube(sc, c)
            flash.append(img)
        s.sequence(flash)                                                  # 20 change of look
    for a, b in PAIRS:
        s.single(two_colour(sc, a, b))                                     # 81..95
    s.single(blocker(sc))                                                  # 96
    s.single(special(sc, 'explosive'))                                     # 97
    s.sequence([burst(sc, k, 8, [(255, 255, 153), (255, 204, 0), (255, 102, 0), (204, 51, 0)])
                for k in range(8)])                                        # 98
    s.single(special(sc, 'flash'))                                         # 99
    s.sequence([burst(sc, k, 6, [(255, 255, 255), (204, 255, 255), (102, 204, 255)])
                for k in range(6)])                                        # 100
    for kind in ('star', 'coin'):                                          # 101, 102 popups
        frames = []
        for k in range(6):
            img, d = canvas(n, n)
            D.symbol(d, kind, n / 2, n * 0.75 - k * n * 0.08, n * 0.45, GOLD)
            frames.append(img)
        s.sequence(frames)
    w, h = sc(52), sc(18)
    combo = labelled(w, h, 'COMBO', sc(11), (204, 51, 0), GOLD, (255, 255, 153))
    s.single(combo)                                                        # 103
    img = D.panel(sc(32), sc(20), (17, 34, 68), (153, 204, 255))
    d = D.ImageDraw.Draw(img)
    d.rectangle([sc(11), sc(5), sc(14), sc(15)], fill=WHITE)
    d.rectangle([sc(18), sc(5), sc(21), sc(15)], fill=WHITE)
    s.single(img)                                                          # 104 pause
    w, h = DUEL_PANEL[sc.folder]
    text_w = fonts.text_width(font_files, 'time', '0:00')
    text_at = ((w - text_w) // 2, (h - fonts.height(font_files, 'time')) // 2)
    for fill in ((0, 102, 204), (204, 0, 0)):                              # 105, 106 turn time
        s.single(D.panel(w, h, fill, WHITE), points=[(0, text_at[0], text_at[1], 0, 0)])
    w, h = sc(64), sc(40)
    img = D.panel(w, h, (17, 34, 68), (153, 204, 255))
    d = D.ImageDraw.Draw(img)
    d.line([(sc(4), h // 2), (w - sc(4), h // 2)], fill=(68, 102, 153))
    s.single(img, points=[(0, sc(6), h // 2 + sc(3), 0, 0), (1, sc(4), sc(2), w - sc(8), h // 2 - sc(4))])  # 107
    for fill in ((0, 102, 204), (204, 0, 0)):                              # 108, 109 duel counters
        w, h = duel_picture_size(sc), sc(20)
        img = D.panel(w, h, fill, WHITE)
        d = D.ImageDraw.Draw(img)
        D.symbol(d, 'star', sc(9), h / 2, sc(12), GOLD)
        s.single(img, points=[(0, sc(18), sc(4), 0, 0)])
    w, h = sc(80), sc(40)
    img = D.panel(w, h, (17, 34, 68), (153, 204, 255))
    s.single(img, points=[(0, sc(4), sc(3), w - sc(8), h // 2 - sc(4)), (1, w - sc(20), h // 2 + sc(2), 0, 0)])  # 110
    icons = {116: 'progress', 111: 'classic', 112: 'arcade', 114: 'puzzle', 113: 'unlimited', 115: 'hot_seat'}
    for idx in range(111, 117):                                            # 111..116 mode icons
        s.single(mode_icon(sc, icons[idx]))
    img, d = canvas(sc(20), sc(14))
    d.ellipse([sc(3), 0, sc(17) - 1, sc(14) - 1], fill=WHITE, outline=BLACK)
    d.line([(sc(10), sc(7)), (sc(10), sc(3))], fill=BLACK)
    d.line([(sc(2), sc(13)), (sc(18), sc(1))], fill=(204, 0, 0), width=max(1, sc(2)))
    s.single(img)                                                          # 117 no timer
    from .art_tips import tip_card  # the cards are drawn with this module's cubes
    for k in range(11):                                                    # 118..128 tips
        s.single(tip_card(sc, k))
    bh = sc(40)
    for part, w in (('l', sc(12)), ('c', sc(16)), ('r', sc(12)), ('f', sc(8))):  # 129..132 result banner
        img, d = canvas(w, bh)
        d.rectangle([0, sc(4), w - 1, bh - sc(5)], fill=(0, 102, 51))
        d.line([(0, sc(4)), (w, sc(4))], fill=GOLD, width=max(1, sc(2)))
        d.line([(0, bh - sc(5)), (w, bh - sc(5))], fill=GOLD, width=max(1, sc(2)))
        if part == 'l':
            d.rectangle([0, sc(4), sc(3), bh - sc(5)], fill=GOLD)
        if part == 'r':
            d.rectangle([w - sc(3), sc(4), w - 1, bh - sc(5)], fill=GOLD)
        # The centre piece stays plain: the banner's text is drawn over it.
        s.single(img)
    return s


def mode_icon(sc, kind):
    n = sc(16)
    img, d = canvas(n, n)
    d.ellipse([0, 0, n - 1, n - 1], fill=(255, 238, 204), outline=BLACK)
    sym = {'progress': 'arrow_up', 'classic': 'square', 'arcade': 'bolt', 'puzzle': 'plus',
           'unlimited': 'circle', 'hot_seat': 'cross'}[kind]
    D.symbol(d, sym, n / 2, n / 2, n * 0.55, (0, 102, 204))
    return img
