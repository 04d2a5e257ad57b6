"""The tip cards of the level start ("img/Game" 118..128): each shows what a
cube does as a picture story without words, the cube on the left, an arrow,
and what becomes of the board on the right."""
from . import draw as D
from .art_game import blocker, crumble, cube, special, two_colour
from .draw import BLACK, GOLD, canvas

PAPER = (255, 238, 204)
INK = (136, 68, 17)


def _arrow(d, x, y, w, h):
    """A right-pointing arrow in the box at (x, y)."""
    t = max(1, h // 5)
    mid = y + h / 2
    d.polygon([(x, mid - t), (x + w * 0.55, mid - t), (x + w * 0.55, y), (x + w, mid), (x + w * 0.55, y + h),
               (x + w * 0.55, mid + t), (x, mid + t)], fill=INK)


def _plus(d, cx, cy, s):
    t = max(1, s // 4)
    d.rectangle([cx - s / 2, cy - t / 2, cx + s / 2, cy + t / 2], fill=INK)
    d.rectangle([cx - t / 2, cy - s / 2, cx + t / 2, cy + s / 2], fill=INK)


def _spark(d, cx, cy, r, fill=(221, 119, 0)):
    """What is left of cubes that vanish: a spark."""
    for dx, dy in ((1, 0), (0, 1), (0.7, 0.7), (0.7, -0.7)):
        d.line([(cx - dx * r, cy - dy * r), (cx + dx * r, cy + dy * r)], fill=fill, width=max(1, int(r // 4)))


def _grid_burst(sc, n):
    """A 3 x 3 patch of the board blown away: scorched cells round a flash."""
    size = int(n * 1.4)
    img, d = canvas(size, size)
    step = size / 3
    for r in range(3):
        for c in range(3):
            d.rectangle([c * step + 1, r * step + 1, (c + 1) * step - 2, (r + 1) * step - 2],
                        fill=(255, 153, 51) if (r, c) == (1, 1) else (204, 102, 51), outline=INK)
    _spark(d, size / 2, size / 2, size * 0.45, GOLD)
    return img


def _stars_lead(sc, n):
    """The duel's two star counters, the left one ahead."""
    w, h = int(n * 1.5), n
    img, d = canvas(w, h)
    for k, (fill, tall) in enumerate((((0, 102, 204), 1.0), ((204, 0, 0), 0.55))):
        x0 = k * w / 2 + 1
        top = h - h * tall
        d.rectangle([x0, top, x0 + w / 2 - 3, h - 1], fill=fill, outline=BLACK)
        D.symbol(d, 'star', x0 + w / 4 - 1, top + n * 0.22, n * 0.32, GOLD)
    return img


def _coins(sc, n):
    img, d = canvas(n, n)
    for x, y in ((0.3, 0.7), (0.7, 0.7), (0.5, 0.4)):
        D.symbol(d, 'coin', n * x, n * y, n * 0.42, GOLD)
    return img


def _stack(sc, top, bottom):
    """Two cubes, one on the other."""
    n = sc.cell
    img, _ = canvas(n, int(n * 1.45))
    img.alpha_composite(bottom, (0, int(n * 0.45)))
    img.alpha_composite(top, (0, 0))
    return img


def _story(sc, k):
    """The pictures of tip k from left to right: a picture, '>' for the
    arrow or '+' for a plus, 'x' for a spark."""
    n = sc.cell
    plain = [cube(sc, c) for c in range(6)]
    if k == 0:      # a cracked cube crumbles when it is hit
        cracked = cube(sc, 1, 'crack')
        return [cracked, '>', crumble(sc, cracked, 3, 6)]
    if k == 1:      # a lift cube slides in under a stack
        return [cube(sc, 1, 'lift_l'), '>', _stack(sc, plain[2], cube(sc, 1, 'lift_l'))]
    if k == 2:      # fire blasts a 3 x 3 square
        return [special(sc, 'explosive'), '>', _grid_burst(sc, n)]
    if k == 3:      # flash removes the cube it hits
        return [special(sc, 'flash'), '+', plain[4], '>', 'x']
    if k == 4:      # a recolouring cube gives the cube it hits its colour
        return [cube(sc, 2, 'morph'), '+', plain[0], '>', plain[2]]
    if k == 5:      # money cubes fill the purse for the shop
        return [cube(sc, 3, 'coin'), '>', _coins(sc, n)]
    if k == 6:      # star cubes are collected
        return [cube(sc, 4, 'star'), '>', _one_star(n)]
    if k == 7:      # a stone breaks only under fire or flash
        return [special(sc, 'explosive'), '+', blocker(sc), '>', 'x']
    if k == 8:      # a two-colour cube matches both its colours
        return [plain[1], two_colour(sc, 1, 4), plain[4], '>', 'x']
    if k == 9:      # three of a colour in a row vanish
        return [plain[5], plain[5], plain[5], '>', 'x']
    return [cube(sc, 0, 'star'), '>', _stars_lead(sc, n)]  # the duel: more stars than the opponent


def _one_star(n):
    img, d = canvas(n, n)
    D.symbol(d, 'star', n / 2, n / 2, n * 0.8, GOLD)
    return img


def tip_card(sc, k):
    """Tip k (0..10) as a card."""
    n = sc.cell
    pad = sc(4)
    parts = _story(sc, k)
    arrow_w, plus_w = int(n * 0.7), int(n * 0.5)
    widths = [arrow_w if p == '>' else plus_w if p == '+' else n if p == 'x' else p.size[0] for p in parts]
    inner_h = max([int(n * 1.45)] + [p.size[1] for p in parts if not isinstance(p, str)])
    w = sum(widths) + pad * (len(parts) + 1)
    h = inner_h + 2 * pad
    img = D.panel(w, h, PAPER, INK)
    d = D.ImageDraw.Draw(img)
    x = pad
    for p, pw in zip(parts, widths):
        cy = pad + inner_h / 2
        if p == '>':
            _arrow(d, x, cy - n * 0.3, pw, int(n * 0.6))
        elif p == '+':
            _plus(d, x + pw / 2, cy, pw * 0.8)
        elif p == 'x':
            _spark(d, x + pw / 2, cy, n * 0.4)
        else:
            img.alpha_composite(p, (int(x), int(cy - p.size[1] / 2)))
        x += pw + pad
    return img

