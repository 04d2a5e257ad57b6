"""Menu pieces, screen titles, portraits, map markers, glows and the shop:
"img/Menu", "img/avatar", "img/glows", "img/map", "img/heroes", "img/obitel"."""

from . import art_game, draw as D
from .draw import BLACK, GOLD, WHITE, canvas
from .imageset import ImageSet

NAVY = (17, 34, 68)
SKY = (153, 204, 255)
STEEL = (68, 102, 153)
CREAM = (255, 238, 204)
BROWN = (136, 68, 17)
# The menu row while focused, and the other rows.
FOCUS_ROW = (204, 102, 0)
ROW = (0, 51, 102)


def arrow(w, h, direction, fill=GOLD):
    img, d = canvas(w, h)
    if direction == 'down':
        pts = [(0, 0), (w - 1, 0), (w / 2, h - 1)]
    elif direction == 'up':
        pts = [(w / 2, 0), (w - 1, h - 1), (0, h - 1)]
    elif direction == 'left':
        pts = [(w - 1, 0), (w - 1, h - 1), (0, h / 2)]
    else:
        pts = [(0, 0), (w - 1, h / 2), (0, h - 1)]
    d.polygon(pts, fill=fill, outline=BLACK)
    return img


def row(w, h, fill, border):
    img = D.panel(w, h, fill, border, radius=max(2, h // 4))
    d = D.ImageDraw.Draw(img)
    d.line([(h // 4, 2), (w - h // 4, 2)], fill=tuple(min(255, c + 51) for c in fill))
    return img


def tail(w, h, side):
    img, d = canvas(w, h)
    if side == 'right':
        pts = [(0, 0), (w - 1, 0), (w - 1, h - 1)]
    elif side == 'left':
        pts = [(0, 0), (w - 1, 0), (0, h - 1)]
    else:
        pts = [(w * 0.2, h - 1), (w * 0.8, h - 1), (w / 2, 0)]
    d.polygon(pts, fill=WHITE, outline=BLACK)
    return img


# Soft keys are as wide as the longest label of either language needs; the
# small screens get relatively wider keys, as their labels stay as long.
SOFTKEY_WIDTH = {'s': 80, 'q': 100, 'v': 200}


def menu(sc):
    s = ImageSet('img/Menu')
    t = sc(8)
    frame = D.nine_pieces(t, NAVY, SKY, STEEL)   # TL T TR L C R BL B BR
    TL, T, TR, L, C, R, BL, B, BR = frame
    anims = {0: B, 1: BL, 2: BR, 3: TL, 4: TR, 5: L, 10: R, 11: C, 12: T}
    bubble = D.nine_pieces(t, (255, 255, 255), BLACK, (238, 238, 238))
    bTL, bT, bTR, bL, bC, bR, bBL, bB, bBR = bubble
    anims.update({33: bTL, 32: bTR, 38: bBL, 37: bBR, 34: bT, 39: bB, 36: bL, 35: bR, 43: bC})
    # The bubble adds the top edge's width to its text's height: that width
    # must hold both the top and the bottom edge.
    wide_top, _ = canvas(2 * t, t)
    wide_top.paste(bT, (0, 0))
    wide_top.paste(bT, (t, 0))
    anims[34] = wide_top
    softkey_w, softkey_h = SOFTKEY_WIDTH[sc.folder], sc(22)
    rw, rh = sc(200), sc(26)
    anims[13] = row(softkey_w, softkey_h, (0, 102, 51), GOLD)
    anims[14] = row(softkey_w, softkey_h, (0, 102, 51), GOLD)
    anims[15] = row(rw, rh, FOCUS_ROW, GOLD)
    anims[16] = row(rw, rh, (85, 85, 85), (136, 136, 136))
    anims[17] = row(rw, rh, ROW, SKY)
    aw, ah = sc(16), sc(10)
    anims[18] = arrow(aw, ah, 'down')
    anims[24] = arrow(aw, ah, 'down')
    anims[19] = arrow(aw, ah, 'up')
    anims[23] = arrow(aw, ah, 'up')
    for idx, fill in ((20, (255, 153, 0)), (21, (51, 153, 255)), (22, (119, 119, 119))):
        img, d = canvas(sc(8), rh)
        d.rectangle([0, rh // 4, sc(8) - 1, rh - rh // 4], fill=fill)
        d.line([(0, rh // 4), (sc(8), rh // 4)], fill=WHITE)
        anims[idx] = img
    anims[25] = arrow(sc(12), sc(18), 'left')
    anims[26] = arrow(sc(12), sc(18), 'right')
    img, d = canvas(sc(8), sc(8), (34, 68, 119, 255))
    d.line([(sc(8) // 2, 0), (sc(8) // 2, sc(8))], fill=STEEL)
    anims[27] = img
    anims[28] = arrow(sc(10), sc(10), 'down', SKY)
    anims[29] = arrow(sc(10), sc(10), 'up', SKY)
    anims[30] = D.panel(sc(8), sc(20), SKY, WHITE, radius=2)
    for idx in (6, 7, 8, 9, 31):
        anims[idx] = D.panel(sc(8), sc(8), (85, 85, 85), BLACK, radius=1)
    tw, th = sc(16), sc(14)
    anims[40] = tail(tw, th, 'right')
    anims[41] = tail(tw, th, 'left')
    anims[42] = tail(tw, th, 'up')
    for i in range(44):
        s.set_at(i, [[(0, 0, s.picture(anims[i]), False)]])
    return s


def title_height(sc):
    """Screen titles: low enough that the arrow outside a list centred on
    the smallest screens stays below them."""
    return sc(27)


def banner(w, h, text, size, fill=(0, 51, 102)):
    img, d = canvas(w, h)
    d.rounded_rectangle([0, 0, w - 1, h - 1], radius=h // 3, fill=fill, outline=GOLD, width=max(1, h // 14))
    D.draw_text(d, (w / 2, h / 2), text, size, CREAM, BLACK)
    return img


HEROES = ['BENTEN', 'BENTEN_FINAL', 'DZUBOKKO', 'KICUNE', 'KIRIN_LEFT', 'KIRIN_RIGHT',
          'NINGYO', 'OBAKE', 'SYATIHOKO', 'TENGU']
HERO_LOOK = {
    'BENTEN': ((204, 51, 102), 'Benten'), 'BENTEN_FINAL': ((255, 102, 153), 'Benten'),
    'DZUBOKKO': ((51, 102, 51), 'Dzubokko'), 'KICUNE': ((255, 153, 51), 'Kicune'),
    'KIRIN_LEFT': ((51, 102, 204), 'Kirin'), 'KIRIN_RIGHT': ((51, 102, 204), 'Kirin'),
    'NINGYO': ((51, 153, 153), 'Ningyo'), 'OBAKE': ((187, 187, 187), 'Obake'),
    'SYATIHOKO': ((204, 153, 0), 'Syatihoko'), 'TENGU': ((204, 0, 0), 'Tengu'),
}


def figure(w, h, colour, name, facing=1, label=True, hero=None, head_top=None):
    """A standing silhouette with a face, in the hero's colour, named below;
    each hero carries a mark of its own (horn, nose, ears, fin, tail...),
    reaching at most 0.6 head radii above the head."""
    img, d = canvas(w, h)
    cx = w / 2
    head = w * 0.2
    top = h * 0.12 if head_top is None else head_top
    body_top = top + head * 2
    skin = (238, 238, 255) if hero == 'OBAKE' else (255, 204, 153)
    if hero == 'OBAKE':
        pts = [(cx - w * 0.3, body_top), (cx + w * 0.3, body_top)]
        for k in range(7):
            pts.append((cx + w * 0.3 - k * w * 0.1, h * 0.86 - (k % 2) * h * 0.05))
        d.polygon(pts, fill=colour, outline=BLACK)
    elif hero == 'NINGYO':
        d.polygon([(cx - w * 0.2, body_top), (cx + w * 0.2, body_top), (cx + w * 0.05, h * 0.75),
                   (cx + w * 0.3, h * 0.86), (cx - w * 0.3, h * 0.86), (cx - w * 0.05, h * 0.75)],
                  fill=colour, outline=BLACK)
    else:
        d.polygon([(cx - w * 0.36, h * 0.86), (cx + w * 0.36, h * 0.86), (cx + w * 0.18, body_top),
                   (cx - w * 0.18, body_top)], fill=colour, outline=BLACK)
    # Marks behind the head.
    if hero == 'KICUNE':
        for sx in (-1, 1):
            d.polygon([(cx + sx * head * 0.9, top + head * 0.6), (cx + sx * head * 0.3, top + head * 0.2),
                       (cx + sx * head * 1.0, top - head * 0.5)], fill=(255, 153, 51), outline=BLACK)
    elif hero == 'SYATIHOKO':
        d.polygon([(cx - head * 0.6, top + head * 0.3), (cx + head * 0.6, top + head * 0.3),
                   (cx + head * 0.9, top - head * 0.6), (cx, top - head * 0.2), (cx - head * 0.9, top - head * 0.6)],
                  fill=GOLD, outline=BLACK)
    elif hero == 'DZUBOKKO':
        for k in range(5):
            x = cx + (k - 2) * head * 0.5
            d.ellipse([x - head * 0.4, top - head * 0.6, x + head * 0.4, top + head * 0.3], fill=(51, 153, 51),
                      outline=BLACK)
    elif hero and hero.startswith('KIRIN'):
        d.polygon([(cx - head * 0.15, top + head * 0.2), (cx + head * 0.15, top + head * 0.2),
                   (cx + facing * head * 0.3, top - head * 0.6)], fill=(255, 238, 170), outline=BLACK)
    d.ellipse([cx - head, top, cx + head, top + head * 2], fill=skin, outline=BLACK)
    if hero == 'TENGU':
        d.polygon([(cx + facing * head * 0.3, top + head * 0.9), (cx + facing * head * 0.3, top + head * 1.25),
                   (cx + facing * head * 1.4, top + head * 1.05)], fill=(204, 0, 0), outline=BLACK)
        d.rectangle([cx - head * 0.4, top - head * 0.35, cx + head * 0.4, top + head * 0.1], fill=BLACK)
    elif hero and hero.startswith('BENTEN'):
        d.polygon([(cx - head * 0.6, top + head * 0.1), (cx - head * 0.4, top - head * 0.4), (cx, top),
                   (cx + head * 0.4, top - head * 0.4), (cx + head * 0.6, top + head * 0.1)], fill=GOLD, outline=BLACK)
    ex = cx + facing * head * 0.35
    for off in (-head * 0.3, head * 0.3):
        d.ellipse([ex + off - 1.5, top + head * 0.8 - 1.5, ex + off + 1.5, top + head * 0.8 + 1.5], fill=BLACK)
    d.arc([cx - head * 0.5 + facing * head * 0.2, top + head * 0.9, cx + head * 0.5 + facing * head * 0.2,
           top + head * 1.5], 20, 160, fill=BLACK)
    if label:
        size = min(max(8, int(w / max(5, len(name)) * 1.5)), int(w * 0.125))
        D.draw_text(d, (w / 2, h - size * 0.8), name, size, WHITE, BLACK)
    return img


def avatar(sc):
    s = ImageSet('img/avatar')
    a = art_game.duel_picture_size(sc)
    codes = {0: 'TENGU', 1: 'SYATIHOKO', 2: 'OBAKE', 3: 'NINGYO', 7: 'KICUNE', 8: 'DZUBOKKO'}
    for i in range(14):
        s.set_at(i, None)
    for idx, hero in codes.items():
        colour, name = HERO_LOOK[hero]
        img = D.panel(a, a, (34, 68, 119), GOLD)
        img.alpha_composite(figure(a - 4, a - 4, colour, name, -1, False, hero), (2, 2))
        s.set_at(idx, [[(0, 0, s.picture(img), False)]])
    # The open duel asks; a decided one shows a finish flag on the colour of
    # the side that leads, as its tap or the left soft key ends the duel.
    for idx, fill in ((4, (85, 85, 85)), (5, (0, 102, 204)), (6, (204, 0, 0))):
        frames = []
        for k in range(4):
            img = D.panel(a, a, fill, GOLD if k % 2 == 0 else WHITE)
            d = D.ImageDraw.Draw(img)
            if idx == 4:
                D.draw_text(d, (a / 2, a / 2), '?', sc(22) + (k % 2), WHITE, BLACK)
            else:
                finish_flag(d, a, k % 2)
            frames.append([(0, 0, s.picture(img), False)])
        s.set_at(idx, frames)
    s.set_at(9, [[(0, 0, s.picture(banner(sc(240), title_height(sc), 'CUBE HARBOUR', sc(16))), False)]])
    s.set_at(13, [[(0, 0, s.picture(shop_title(sc)), False)]])
    # Scene overlays drawn around the screen centre; long runs through aliases.
    w, h = sc.screen
    for idx, length, kind in ((10, 300, 'bubbles'), (11, 210, 'gulls'), (12, 60, 'drips')):
        frames, drawn = [], {}
        for k in range(length):
            step = k // 10 % 6
            if step in drawn:
                frames.append(drawn[step])
                continue
            drawn[step] = k
            parts = []
            for j in range(5):
                img = scene_bit(sc, kind, j)
                x = int((j - 2) * w * 0.18)
                y = int(h * 0.38 - (step * h * 0.05 + j * h * 0.03) % (h * 0.3)) if kind == 'bubbles' else \
                    int(-h * 0.42 + (step + j) % 3 * sc(4)) if kind == 'gulls' else \
                    int(-h * 0.45 + (step * sc(12) + j * sc(31)) % int(h * 0.5))
                parts.append((x, y, s.picture(img), False))
            frames.append(parts)
        s.set_at(idx, frames)
    return s


def finish_flag(d, a, wave):
    """A chequered flag on a pole in a square picture a wide; wave lifts
    the flag's free end by a pixel."""
    pole_x, top, bottom = a * 0.2, a * 0.18, a * 0.84
    d.rectangle([pole_x - 1, top, pole_x + max(1, a / 40), bottom], fill=WHITE, outline=BLACK)
    cols, rows = 4, 3
    cell = max(2, int(round(a * 0.15)))
    x0, y0 = int(pole_x + max(1, a / 40)) + 1, int(top)
    for c in range(cols):
        lift = wave * (c >= cols // 2)
        for r in range(rows):
            x, y = x0 + c * cell, y0 + r * cell - lift
            d.rectangle([x, y, x + cell - 1, y + cell - 1], fill=BLACK if (c + r) % 2 else WHITE)
    d.rectangle([x0, y0 - wave, x0 + cols * cell - 1, y0 + rows * cell - 1], outline=BLACK)


def scene_bit(sc, kind, j):
    if kind == 'bubbles':
        r = sc(3 + j % 3)
        img, d = canvas(2 * r + 1, 2 * r + 1)
        d.ellipse([0, 0, 2 * r, 2 * r], outline=(204, 255, 255))
        d.point((r // 2 + 1, r // 2 + 1), fill=WHITE)
    elif kind == 'gulls':
        w, h = sc(12), sc(5)
        img, d = canvas(w, h)
        d.line([(0, 0), (w / 2, h - 1), (w - 1, 0)], fill=(238, 238, 238), width=max(1, sc(1.5)))
    else:
        w, h = sc(3), sc(6)
        img, d = canvas(w, h)
        d.ellipse([0, 0, w - 1, h - 1], fill=(153, 204, 255))
    return img


def glows(sc):
    s = ImageSet('img/glows')
    for i, col in enumerate(((255, 255, 102), (204, 255, 102), (255, 204, 51))):
        frames = []
        for k in range(4):
            r = sc(3) + k % 2 + (1 if k == 2 else 0)
            img, d = canvas(2 * r + 1, 2 * r + 1)
            d.ellipse([0, 0, 2 * r, 2 * r], fill=col)
            d.ellipse([r - 1, r - 1, r + 1, r + 1], fill=WHITE)
            frames.append([(-r, -r, s.picture(img), False)])
        s.add(frames)
    # 3/4 and 5/6: the glow behind the turn banner's text, full and fading.
    # The game centres it on the text from its box, so it starts at the
    # origin; narrower than the space between the duel's star counters.
    w, h = sc(150), sc(20)
    for fill in ((0, 102, 204), (204, 0, 0)):
        for fading in (False, True):
            frames = []
            for k in range(6):
                img, d = canvas(w, h)
                level = (5 - k) if fading else min(5, k + 2)
                if level > 0:
                    inset = (5 - level) * sc(4)
                    d.rounded_rectangle([inset, inset * h // w, w - 1 - inset, h - 1 - inset * h // w],
                                        radius=h // 2, fill=tuple(min(255, c + 30 * level) for c in fill))
                frames.append([(0, 0, s.picture(img), False)])
            s.add(frames)
    frames = []
    hx, hy = portrait_size(sc)
    for k in range(8):                                  # 7: interlude glow, round the hero drawn at the same point
        r = sc(40) + k * sc(4)
        img, d = canvas(2 * r + 1, 2 * r + 1)
        d.ellipse([0, 0, 2 * r, 2 * r], outline=GOLD, width=max(1, sc(3)))
        frames.append([(hx // 2 - r, hy // 2 - r, s.picture(img), False)])
    s.add(frames)
    mw, mh = map_size(sc)
    for second in (False, True):                        # 8+L and 38+L: map glows
        for level in range(30):
            x, y = marker_pos(level, mw, mh)
            frames = []
            for k in range(4):
                r = map_glow_radius(sc) - 3 + (k if not second else 3 - k)
                img, d = canvas(2 * r + 1, 2 * r + 1)
                if second:
                    d.ellipse([0, 0, 2 * r, 2 * r], outline=WHITE)
                else:
                    d.ellipse([0, 0, 2 * r, 2 * r], outline=GOLD, width=max(1, sc(2)))
                frames.append([(x - r, y - r, s.picture(img), False)])
            s.add(frames)
    return s


def map_size(sc):
    return sc(640), sc(480)


def marker_pos(level, mw, mh):
    """Level L's marker relative to the map's centre: the opposite of its
    initial scroll, drawn in toward the centre, as that scroll reaches the
    picture's edges; so every island stays whole and apart from the next one
    (the map still opens with the marker on the screen)."""
    x = (15 - level) * mw // 30
    y = (5 - level % 10) * mh // 10
    if 10 <= level < 20:
        y = -y
    return -x * MARKER_SPREAD // 100, -y * MARKER_SPREAD // 100


# Per cent of the initial scroll at which the markers stand.
MARKER_SPREAD = 85


def map_glow_radius(sc):
    """The outermost ring of the glows round the current marker."""
    return sc(13) + 3


def marker_centre(sc, level):
    """Level L's marker on the map picture."""
    mw, mh = map_size(sc)
    x, y = marker_pos(level, mw, mh)
    return mw // 2 + x, mh // 2 + y


def _covers(box, cx, cy, rx, ry):
    """Whether a pixel of a box (left, top, right, bottom, all inclusive)
    lies in an ellipse."""
    left, top, right, bottom = box
    return any(((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1
               for x in range(left, right + 1) for y in range(top, bottom + 1))


def map_number_fault(sc, level, box):
    """Why level L's number, covering this box, would not be read as L's on
    the map, or None: it must lie in the picture, clear of the glow round
    its marker (shown while L is the current level) and off the other
    levels' islands."""
    mw, mh = map_size(sc)
    if box[0] < 0 or box[1] < 0 or box[2] >= mw or box[3] >= mh:
        return 'runs out of the picture'
    cx, cy = marker_centre(sc, level)
    if _covers(box, cx, cy, map_glow_radius(sc), map_glow_radius(sc)):
        return 'lies under the glow round its marker'
    r = island_radius(sc) + 1
    for other in range(30):
        if other != level and _covers(box, *marker_centre(sc, other), r, r * 0.8):
            return 'lies on the island of level %d' % (other + 1)
    return None


MAP_NUMBER_SIZE = 10


def map_number_place(sc, level):
    """Where level L's number stands on the map picture: (x, y), the anchor
    of its text and the box it covers with its outline. Beside its marker,
    clear of the glow round it: on the right, or on the left where the right
    is taken."""
    cx, cy = marker_centre(sc, level)
    # One pixel of the number's outline, and one between it and the glow.
    gap = map_glow_radius(sc) + 2
    places = []
    for side, anchor in ((1, 'lm'), (-1, 'rm')):
        x = cx + side * gap
        left, top, right, bottom = D.font(sc(MAP_NUMBER_SIZE)).getbbox(str(level + 1), anchor=anchor)
        places.append(((x, cy), anchor, (x + left - 1, cy + top - 1, x + right, cy + bottom)))
    return next((p for p in places if map_number_fault(sc, level, p[2]) is None), places[0])


def island_radius(sc):
    """Islands under the markers: apart from each other along the path."""
    return sc(20)


def map_set(sc):
    s = ImageSet('img/map')
    mw, mh = map_size(sc)
    r = sc(9)
    done = canvas(2 * r + 1, 2 * r + 1)
    done[1].ellipse([0, 0, 2 * r, 2 * r], fill=(0, 153, 51), outline=WHITE)
    here_frames = []
    for k in range(2):
        img, d = canvas(2 * r + 1, 2 * r + 1)
        d.ellipse([0, 0, 2 * r, 2 * r], fill=(255, 204, 0) if k == 0 else (255, 255, 102), outline=BLACK)
        here_frames.append(img)
    dot = canvas(sc(4), sc(4))
    dot[1].ellipse([0, 0, sc(4) - 1, sc(4) - 1], fill=WHITE)
    for level in range(30):
        frames = []
        for k in range(2):
            parts = []
            for past in range(level):
                x, y = marker_pos(past, mw, mh)
                nx, ny = marker_pos(past + 1, mw, mh)
                for t in (0.33, 0.66):
                    px, py = int(x + (nx - x) * t), int(y + (ny - y) * t)
                    parts.append((px - sc(2), py - sc(2), s.picture(dot[0]), False))
                parts.append((x - r, y - r, s.picture(done[0]), False))
            x, y = marker_pos(level, mw, mh)
            parts.append((x - r, y - r, s.picture(here_frames[k]), False))
            frames.append(parts)
        s.add([frames[0]] + [0] * 5 + [frames[1]] + [6] * 5)
    return s


# Portraits stand centred on the screen's middle, where the speech bubble
# begins: they are tall, with the face at the top and the name at the
# bottom, so the bubble covers neither (also for the lowered right-hand
# hero), and short enough on the small screens that the name clears the
# soft keys.
PORTRAIT_HEIGHT = {'s': 134, 'q': 210, 'v': 420}


def portrait_size(sc):
    return sc(96), PORTRAIT_HEIGHT[sc.folder]


def portrait_head_top(sc):
    """The head's top: just room above it for the marks of the heroes."""
    return round(portrait_size(sc)[0] * 0.13)


def heroes(sc):
    s = ImageSet('img/heroes')
    w, h = portrait_size(sc)
    top = portrait_head_top(sc)
    frames = []
    colour, name = HERO_LOOK['KIRIN_LEFT']
    for k in range(4):
        img = figure(w, h, colour, name, 1, hero='KIRIN_LEFT', head_top=top)
        frames.append([(sc(k * 3), -sc(2 * (k % 2)), s.picture(img), False)])
    frames += [k % 4 for k in range(4, 90)]
    s.add(frames)
    for hero in HEROES:
        colour, name = HERO_LOOK[hero]
        facing = -1 if hero.endswith('RIGHT') else 1
        img = figure(w, h, colour, name, facing, hero=hero, head_top=top)
        if hero == 'BENTEN_FINAL':
            d = D.ImageDraw.Draw(img)
            D.symbol(d, 'star', sc(10), top + sc(6), sc(14), GOLD)
        s.single(img)
    return s


# The shop's two panels per class: wide enough for the longest item name and
# its level in either language, and low enough to leave room above them for
# the title, the money panel and the message line.
SHOP_PANEL = {'s': (86, 112), 'q': (116, 192), 'v': (232, 384)}


def shop_title(sc):
    """The shop's sign: coins around a dollar, no words, so it suits every
    language; narrow, so the money panel beside it stays clear of it."""
    w, h = sc(130), title_height(sc)
    img, d = canvas(w, h)
    d.rounded_rectangle([0, 0, w - 1, h - 1], radius=h // 3, fill=(102, 51, 0), outline=GOLD, width=max(1, h // 14))
    for k in range(5):
        x = w * (k + 0.5) / 5
        if k == 2:
            D.draw_text(d, (x, h / 2), '$', sc(18), GOLD, BLACK)
        else:
            D.symbol(d, 'coin', x, h / 2, sc(8), GOLD)
    return img


def obitel(sc):
    s = ImageSet('img/obitel')
    w, h = SHOP_PANEL[sc.folder]
    img = D.panel(w, h, (68, 34, 17), GOLD, radius=sc(6), width=max(1, sc(2)))
    d = D.ImageDraw.Draw(img)
    # The list is centred in the picture (its rows are drawn where the game
    # puts them), with the dollar sign above it.
    lx, ly = sc(4), sc(24)
    lw, lh = w - 2 * lx, h - 2 * ly
    for k in range(5):
        d.rectangle([lx, ly + k * lh // 5, lx + lw - 1, ly + (k + 1) * lh // 5 - 2], fill=(119, 85, 51))
    D.draw_text(d, (w / 2, sc(12)), '$', sc(16), GOLD, BLACK)
    s.single(img, points=[(0, lx, ly, lw, lh)])
    mw, mh = sc(100), sc(24)
    img = D.panel(mw, mh, (68, 34, 17), GOLD)
    s.single(img, points=[(0, sc(4), sc(4), 0, 0), (1, sc(24), sc(4), mw - sc(28), mh - sc(8))])
    img = D.panel(w, h, (68, 34, 17), GOLD, radius=sc(6), width=max(1, sc(2)))
    d = D.ImageDraw.Draw(img)
    price_y = h - sc(24)
    d.rectangle([sc(4), sc(4), w - sc(5), sc(28)], fill=(119, 85, 51))
    d.rectangle([sc(4), sc(32), w - sc(5), price_y - sc(4)], fill=(85, 51, 17))
    s.single(img, points=[(0, sc(6), price_y, w // 2 - sc(6), sc(16)), (1, sc(6), sc(6), w - sc(12), sc(20)),
                          (2, w // 2, price_y, w - w // 2 - sc(22), sc(16)), (3, w - sc(20), price_y, 0, 0),
                          (4, sc(6), sc(34), w - sc(12), price_y - sc(40))])
    img, d = canvas(sc(16), sc(16))
    D.symbol(d, 'coin', sc(8) - 0.5, sc(8) - 0.5, sc(15), GOLD)
    s.single(img)
    return s
