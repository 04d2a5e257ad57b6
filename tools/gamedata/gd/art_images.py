"""Single pictures: logos, splash, backgrounds, the map, the beam, flags,
the name-entry panel and the catalogue icon."""
import random

from PIL import ImageDraw

from . import draw as D, fonts
from .art_menu import CREAM, MAP_NUMBER_SIZE, NAVY, island_radius, map_number_place, map_size, marker_pos
from .draw import BLACK, GOLD, HUES, WHITE, canvas
from .imageset import jpeg_bytes, palette_png


def logo_card(sc, text, sub, colour):
    w, h = sc(200), sc(100)
    img, d = canvas(w, h, (255, 255, 255, 255))
    n = sc(22)
    for k in range(3):
        D.draw_cube(d, n, n, *HUES[(k * 2 + (1 if colour else 0)) % 6][:3], ox=w / 2 - n * 1.5 + k * n, oy=sc(8))
    D.draw_text(d, (w / 2, sc(52)), text, sc(20), colour or NAVY)
    D.draw_text(d, (w / 2, sc(78)), sub, sc(10), (85, 85, 85), bold=False)
    return img


# The menu background's sky, top to bottom.
MENU_SKY = ((17, 34, 85), (51, 102, 153))


def scene(sc, kind):
    w, h = sc.screen
    rnd = random.Random(kind)
    if kind == 'menu':
        img = D.gradient(w, h, *MENU_SKY)
        d = ImageDraw.Draw(img)
        n = max(8, w // 12)
        for k in range(24):
            x, y, c = rnd.randrange(w), rnd.randrange(h), rnd.randrange(6)
            # Texts stand on this picture without a panel: the cubes are a
            # faint tint of the sky behind them, not colours of their own.
            sky = tuple(a + (b - a) * y // max(1, h - 1) for a, b in zip(*MENU_SKY))
            tint = lambda col, k=0.22: tuple(int(a + (b - a) * k) for a, b in zip(sky, col))  # noqa: E731
            t, l, r, _ = HUES[c]
            D.draw_cube(d, n, n, tint(t), tint(l), tint(r), ox=x - n / 2, oy=y - n / 2, outline=tint(BLACK, 0.3))
    elif kind == 'water':
        img = D.gradient(w, h, (102, 170, 221), (0, 51, 102))
        d = ImageDraw.Draw(img)
        for k in range(40):
            y = rnd.randrange(h // 3, h)
            x = rnd.randrange(w)
            d.arc([x, y, x + w // 10, y + h // 40], 200, 340, fill=(153, 204, 238))
    elif kind == 'ship':
        img = D.gradient(w, h, (238, 170, 102), (85, 51, 34))
        d = ImageDraw.Draw(img)
        for k in range(0, h, max(6, h // 24)):
            d.line([(0, k), (w, k)], fill=(102, 68, 34))
        for x in range(0, w, max(20, w // 6)):
            d.line([(x, 0), (x, h)], fill=(68, 34, 17), width=2)
    elif kind == 'cave':
        img = D.gradient(w, h, (34, 34, 51), (17, 51, 51))
        d = ImageDraw.Draw(img)
        for k in range(14):
            x = rnd.randrange(w)
            lw = rnd.randrange(w // 30 + 2, w // 12 + 4)
            d.polygon([(x - lw, 0), (x + lw, 0), (x, rnd.randrange(h // 10, h // 4))], fill=(51, 51, 68))
    else:  # shop
        img = D.gradient(w, h, (102, 51, 17), (51, 17, 0))
        d = ImageDraw.Draw(img)
        for y in range(0, h, max(10, h // 10)):
            d.line([(0, y), (w, y)], fill=(136, 85, 34), width=2)
    return img


def splash(sc):
    w, h = sc.screen
    img = D.gradient(w, h, (0, 51, 102), (0, 17, 51))
    d = ImageDraw.Draw(img)
    n = w // 6
    for k, c in enumerate(range(6)):
        t, l, r, shape = HUES[c]
        ox = w / 2 - n * 1.5 + (k % 3) * n
        oy = h * 0.25 + (k // 3) * n * 0.7
        D.draw_cube(d, n, n, t, l, r, ox=ox, oy=oy)
        D.symbol(d, shape, ox + n / 2, oy + n * 0.351, n * 0.36)
    D.draw_text(d, (w / 2, h * 0.15), 'CUBE HARBOUR', max(10, w // 12), CREAM, BLACK)
    return img


def world_map(sc):
    mw, mh = map_size(sc)
    img = D.gradient(mw, mh, (51, 119, 187), (34, 85, 153))
    d = ImageDraw.Draw(img)
    rnd = random.Random(7)
    # A coast along the markers' path: green islands under each spot.
    for level in range(30):
        x, y = marker_pos(level, mw, mh)
        cx, cy = mw // 2 + x, mh // 2 + y
        r = island_radius(sc) + rnd.randrange(-1, 2)
        band = [(102, 170, 68), (187, 153, 85), (85, 102, 102)][level // 10]
        d.ellipse([cx - r, cy - r * 0.8, cx + r, cy + r * 0.8], fill=band, outline=(238, 221, 170))
    # Numbers last, so that no island covers one.
    for level in range(30):
        xy, anchor, _ = map_number_place(sc, level)
        D.draw_text(d, xy, str(level + 1), sc(MAP_NUMBER_SIZE), WHITE, BLACK, anchor=anchor)
    for k in range(60):
        x, y = rnd.randrange(mw), rnd.randrange(mh)
        d.arc([x, y, x + sc(14), y + sc(5)], 200, 340, fill=(119, 170, 221))
    return img


def beam(sc):
    """Aim beam rising to the right from the bottom-left corner; palette
    index 0 is the key colour, 1..7 a brightness ramp the game recolours."""
    n = sc.cell
    w, h = 4 * n, int(2.9 * n)
    slope = 0.702
    img, d = canvas(w, h)
    ramp = [(v, v, v) for v in (60, 90, 120, 150, 180, 215, 250)]
    half = max(2, n // 8)
    for x in range(w):
        yc = h - 1 - half - x * slope
        for dy in range(-half, half + 1):
            y = int(round(yc + dy))
            if 0 <= y < h:
                level = max(0, 6 - abs(dy) * 6 // half)
                d.point((x, y), fill=ramp[level] + (255,))
    return palette_png(img, [(255, 0, 255)] + ramp)


def flag(sc, lang):
    w, h = sc(20), sc(14)
    img, d = canvas(w, h, (255, 255, 255, 255))
    if lang == 'de':
        for k, col in enumerate(((0, 0, 0), (204, 0, 0), (255, 204, 0))):
            d.rectangle([0, k * h / 3, w, (k + 1) * h / 3], fill=col)
    else:
        # The union flag: white and red diagonals under a white-edged red
        # cross on blue (a cross alone reads as a Nordic flag).
        red = (204, 0, 0)
        d.rectangle([0, 0, w, h], fill=(0, 36, 125))
        for a, b in (((0, 0), (w - 1, h - 1)), ((0, h - 1), (w - 1, 0))):
            d.line([a, b], fill=WHITE, width=max(2, round(h * 0.22)))
            d.line([a, b], fill=red, width=max(1, round(h * 0.08)))
        d.rectangle([0, h * 0.34, w, h * 0.66], fill=WHITE)
        d.rectangle([w * 0.38, 0, w * 0.62, h], fill=WHITE)
        d.rectangle([0, h * 0.42, w, h * 0.58], fill=red)
        d.rectangle([w * 0.44, 0, w * 0.56, h], fill=red)
    d.rectangle([0, 0, w - 1, h - 1], outline=BLACK)
    return img


def input_panel(sc, font_files, title):
    """The name entry's panel around the letter grid the game lays out in
    the game font: cells as wide as "OK" and 4 pixels, twice as wide and half
    as high again on screens taller than 400; the typed name on a line of its
    own below the grid (and the cursor's frame, 4 pixels lower than its cell);
    the title, in any language, inside the top."""
    ok = fonts.text_width(font_files, 'game', 'OK') + 4
    fh = fonts.height(font_files, 'game')
    tall = sc.folder == 'v'
    cell_w, cell_h = (2 * ok, ok * 3 // 2) if tall else (ok, ok)
    gap = 4 if tall else 2
    margin = sc(8)
    w = max(6 * cell_w, max(fonts.text_width(font_files, 'game', t) for t in title)) + 2 * margin
    mid = 5 * cell_h + 5 + gap // 2 + fh + 2
    top, d = canvas(w, sc(24))
    d.rounded_rectangle([0, 0, w - 1, sc(24) + 8], radius=sc(6), fill=NAVY, outline=GOLD, width=max(1, sc(2)))
    midd, d = canvas(w, mid, NAVY + (255,))
    d.line([(0, 0), (0, mid)], fill=GOLD, width=max(1, sc(2)))
    d.line([(w - 1, 0), (w - 1, mid)], fill=GOLD, width=max(1, sc(2)))
    bot, d = canvas(w, sc(12))
    d.rounded_rectangle([0, -sc(12), w - 1, sc(12) - 1], radius=sc(6), fill=NAVY, outline=GOLD, width=max(1, sc(2)))
    return top, midd, bot


def catalogue_icon(sc, kind, hue):
    """A further game's picture without words, as large as a few lines of
    the catalogue's text: a tower of cubes, or cubes floating down a river."""
    size = sc(32)
    img, d = canvas(size, size, (255, 255, 255, 255))
    n = max(6, size * 3 // 8)
    if kind == 'tower':
        d.rectangle([0, 0, size - 1, size - 1], fill=(204, 230, 255))
        for k in range(3):
            D.draw_cube(d, n, n, *HUES[(hue + k) % 6][:3], ox=(size - n) / 2, oy=size - n - 1 - k * n * 0.62)
    else:
        d.rectangle([0, 0, size - 1, size - 1], fill=(170, 221, 136))
        d.polygon([(0, size * 0.35), (size, size * 0.6), (size, size), (0, size * 0.8)], fill=(51, 102, 204))
        for k, (x, y) in enumerate(((0.08, 0.36), (0.55, 0.5))):
            D.draw_cube(d, n, n, *HUES[(hue + 2 * k) % 6][:3], ox=size * x, oy=size * y)
    d.rectangle([0, 0, size - 1, size - 1], outline=BLACK)
    return img


def class_images(sc, font_files, tables):
    """{name: bytes} of the pictures in one class folder; the class's fonts
    and the string tables size the name entry's panel."""
    out = {}
    out['img/quorvane.png'] = palette_png(logo_card(sc, 'Quorvane', 'presents', None))
    out['img/developer.png'] = palette_png(logo_card(sc, 'Cube Works', 'made with code', (0, 102, 51)))
    out['img/splash.jpg'] = jpeg_bytes(splash(sc))
    for i, kind in enumerate(('menu', 'water', 'ship', 'cave', 'shop')):
        out['img/back%d.jpg' % i] = jpeg_bytes(scene(sc, kind))
    out['map.jpg'] = jpeg_bytes(world_map(sc))
    # The logo opens the about text, whose scroll arrow reaches half its own
    # height into the text: a clear band above the logo keeps them apart.
    lw, lh, clear = sc(100), sc(40), sc(9)
    logo, d = canvas(lw, lh + clear)
    d.rounded_rectangle([0, clear, lw - 1, clear + lh - 1], radius=sc(8), fill=NAVY, outline=GOLD,
                        width=max(1, sc(2)))
    n = sc(16)
    D.draw_cube(d, n, n, *HUES[0][:3], ox=sc(6), oy=clear + (lh - n) / 2)
    D.draw_text(d, (lw / 2 + sc(10), clear + lh / 2), 'CUBES', sc(14), CREAM, BLACK)
    out['logo.png'] = palette_png(logo)
    out['select_left.png'] = beam(sc)
    out['lang_en.png'] = palette_png(flag(sc, 'en'))
    out['lang_de.png'] = palette_png(flag(sc, 'de'))
    titles = [t['ENTER_NAME'] for t in tables.values()]
    for name, img in zip(('top', 'midd', 'bot'), input_panel(sc, font_files, titles)):
        out['img/input_%s.png' % name] = palette_png(img)
    return out
