"""The seven bitmap fonts: strip images of 1-bit glyphs rendered from DejaVu,
with their metric files."""
from PIL import Image, ImageDraw, ImageFilter

from . import draw as D, legibility, names
from .binio import GenError, Reader, Writer
from .imageset import palette_png

PER_PAGE = 64

# name, height at class q, fill, outline (None: no outline), bold. The
# second menu font marks the current profile's row (and the rows that stand
# out) among rows in the first as an emphasis: white letters in a sky-blue
# outline, which stands off the rows' background where the rows' navy
# outline sinks into it, so that the marked letters look bolder at a glance
# at every size (a hue alone does not show on letters this small); cool
# beside the orange focus bar so that it never reads as a second focus, and
# white, so that it reads on the bar as well as the cream does.
FONTS = [
    ('menu', 14, (255, 238, 204), (17, 34, 68), True),
    ('menu_sel', 14, (255, 255, 255), (51, 153, 255), True),
    ('menu_black', 12, (0, 0, 0), (255, 238, 204), True),
    ('game_light', 12, (221, 221, 221), (34, 34, 34), False),
    ('game', 12, (255, 255, 255), (0, 0, 0), True),
    ('score', 12, (255, 255, 51), (68, 34, 17), True),
    ('time', 14, (102, 255, 255), (0, 34, 68), True),
]


def charset(chars):
    """Space first (its advance is the width of a space), then by code."""
    rest = sorted(c for c in set(chars) | {chr(c) for c in range(0x21, 0x7F)} if c != ' ' and ord(c) >= 0x20)
    return [' '] + rest


def _ink(f, chars):
    """Top and bottom of the ink of every character, from the drawing origin."""
    boxes = [f.getbbox(c) for c in chars if c != ' ']
    return min(b[1] for b in boxes), max(b[3] for b in boxes)


def _dot_size(size):
    """Width and height of a dot of an umlaut drawn by hand."""
    return (1, 1) if size < 12 else (2, 2) if size < 24 else (3, 3)


THRESHOLDS = (80, 60, 40, 20)


def _glyph(f, ch, threshold, top, height):
    """The ink of one glyph thresholded at a level, as a set of (x, y) with
    x from its first inked column, and its width."""
    left, _, right, _ = f.getbbox(ch)
    pad = 4
    width = right - min(0, left) + 2 * pad
    mask = Image.new('L', (width, height), 0)
    ImageDraw.Draw(mask).text((pad - min(0, left), top), ch, font=f, fill=255)
    data = mask.load()
    ink = [(x, y) for y in range(height) for x in range(width) if data[x, y] > threshold]
    if not ink:
        return frozenset(), max(1, int(round(f.getlength(ch))))
    x0 = min(x for x, _ in ink)
    return frozenset((x - x0, y) for x, y in ink), max(x for x, _ in ink) - x0 + 1


def _squeezed(pixels, rows):
    """The glyph with rows taken out of its body, each one that repeats the
    row below it (a straight stretch of its strokes) where there is one; what
    lay above a removed row moves down."""
    for _ in range(rows):
        ys = sorted({y for _, y in pixels})
        row = {y: frozenset(x for x, yy in pixels if yy == y) for y in ys}
        inner = ys[1:-1] or ys
        middle = inner[len(inner) // 2]
        repeats = [y for y in inner if row[y] == row.get(y + 1)]
        cut = min(repeats, key=lambda y: abs(y - middle)) if repeats else middle
        pixels = frozenset((x, y + 1 if y < cut else y) for x, y in pixels if y != cut)
    return pixels


def _with_dots(base, size, above):
    """An umlaut made of its base letter's glyph and two dots one blank row
    above it, as far apart as the letter allows. The dots may take the above
    rows over the glyph's first row (the outline's), so that a capital keeps
    its height under them; one that leaves no room even so loses rows of its
    body."""
    pixels, width = base
    dw, dh = _dot_size(size)
    top = min(y for _, y in pixels)
    if top + above < dh + 1:
        pixels = _squeezed(pixels, dh + 1 - top - above)
        top = dh + 1 - above
    inset = max(0, min(width // 5, (width - 2 * dw - 1) // 2))
    xs = (inset, width - inset - dw)
    dots = {(x + i, top - 2 - j) for x in xs for i in range(dw) for j in range(dh)}
    return frozenset(pixels | dots), width


# Marks made of a dot above another mark, and that mark.
STACKED = {':': '.', ';': ','}


def _stacked(base, dot):
    """A colon (or semicolon) of its lower mark and a dot one blank row
    above it, right-aligned with the mark's top."""
    pixels, width = base
    dot_pixels, dot_width = dot
    top = min(y for _, y in pixels)
    right = max(x for x, y in pixels if y == top)
    dot_bottom = max(y for _, y in dot_pixels)
    dy = top - 2 - dot_bottom
    dx = right - (dot_width - 1)
    upper = {(x + dx, y + dy) for x, y in dot_pixels}
    return frozenset(pixels | upper), width


# Angle brackets drawn as a chevron where the font's own falls apart, by
# the side their tip points to.
CHEVRONS = {'<': 'left', '>': 'right'}


def _chevron(base, hyphen, side, height):
    """An angle bracket as two strokes of one pixel meeting in a tip on the
    hyphen's bar (so "<-" reads as an arrow), as wide as the font's own and
    reaching as far up and down as its ink."""
    pixels, width = base
    bar = sorted({y for _, y in hyphen[0]})
    tip = bar[len(bar) // 2]
    ys = [y for _, y in pixels]
    reach = max(1, min(max(tip - min(ys), max(ys) - tip), tip, height - 1 - tip))
    mask = Image.new('1', (width, height), 0)
    d = ImageDraw.Draw(mask)
    near, far = (0, width - 1) if side == 'left' else (width - 1, 0)
    d.line([(far, tip - reach), (near, tip), (far, tip + reach)], fill=1)
    data = mask.load()
    return frozenset((x, y) for y in range(height) for x in range(width) if data[x, y]), width


# Round brackets drawn as a bow where the font's own is a bare bar, by the
# side they open away from; slashes drawn as a line where the font's own is
# too short and steep (a semicolon's look), by the side their top leans to.
BRACKETS = {'(': 'left', ')': 'right'}
SLASHES = {'/': 'right', '\\': 'left'}


def _pixels(draw_on, width, height):
    """The set pixels of a 1-bit picture drawn by draw_on(ImageDraw)."""
    mask = Image.new('1', (width, height), 0)
    draw_on(ImageDraw.Draw(mask))
    data = mask.load()
    return frozenset((x, y) for y in range(height) for x in range(width) if data[x, y])


def _bracket(base, side, height):
    """A round bracket as a one-pixel bow over the rows of the font's own,
    at least two columns wide, its middle on the outer side."""
    pixels, width = base
    ys = sorted({y for _, y in pixels})
    top, bottom = ys[0], ys[-1]
    width = max(2, width)
    half = max(1, (bottom - top) / 2)
    points = []
    for y in range(top, bottom + 1):
        t = (y - top - half) / half
        inset = int(round((width - 1) * (1 - (1 - min(1.0, t * t)) ** 0.5)))
        points.append((inset if side == 'left' else width - 1 - inset, y))
    return _pixels(lambda d: d.line(points, fill=1), width, height), width


def _slash(base, ascender, side, height):
    """A slash as a one-pixel line from the ascenders' top down to the
    bottom of the font's own, as wide as the font's own and at least a
    third of its height, so that no column holds more than half of it."""
    pixels, width = base
    top = min(min(y for _, y in pixels), ascender)
    bottom = max(y for _, y in pixels)
    width = max(width, (bottom - top + 3) // 3)
    ends = [(0, bottom), (width - 1, top)] if side == 'right' else [(0, top), (width - 1, bottom)]
    return _pixels(lambda d: d.line(ends, fill=1), width, height), width


def _order(ch):
    """Letters and digits first, then the marks, then the marks made of
    others: a mark is told apart from the letters and a slash reaches their
    ascenders, an umlaut is measured against its base letter and the digits,
    a colon built on its full stop and a chevron's tip put on the hyphen's
    bar."""
    if ch in legibility.DIAERESIS or ch in STACKED or ch in CHEVRONS:
        return 2
    return 0 if ch.isalnum() else 1


def _legible_glyphs(name, f, bold_f, bold, chars, top, height, above):
    """{character: (pixels, width)} for every character but the space, each
    repaired until it reads: thinner strokes are kept by a lower threshold or
    the bold face, umlauts get dots of their own (which may take the above
    rows of the outline over the glyphs), a colon a dot over its full stop,
    and angle brackets, round brackets and slashes strokes drawn by hand."""
    glyphs, masks = {}, {}
    first = [110] if bold else list(THRESHOLDS)
    tries = [(f, t) for t in first] + ([] if bold else [(bold_f, 110)])
    for ch in sorted((c for c in chars if c != ' '), key=_order):
        candidates = (_glyph(font, ch, t, top, height) for font, t in tries)
        if ch in legibility.DIAERESIS or ch in STACKED or ch in CHEVRONS or ch in BRACKETS or ch in SLASHES:
            # The font's own glyph, else one made for it.
            own = _glyph(f, ch, first[0], top, height)
            if ch in legibility.DIAERESIS:
                made = _with_dots(glyphs[legibility.DIAERESIS[ch]], f.size, above)
            elif ch in STACKED:
                made = _stacked(glyphs[STACKED[ch]], glyphs['.'])
            elif ch in CHEVRONS:
                made = _chevron(own, glyphs['-'], CHEVRONS[ch], height)
            elif ch in BRACKETS:
                made = _bracket(own, BRACKETS[ch], height)
            else:
                made = _slash(own, min(y for _, y in glyphs['l'][0]), SLASHES[ch], height)
            candidates = iter([own, made])
        for glyph in candidates:
            masks[ch] = glyph[0]
            if not legibility.fault(ch, masks):
                break
        else:
            raise GenError('font %s at %d px: %s' % (name, height, legibility.fault(ch, masks)))
        glyphs[ch] = glyph
    return glyphs


def _fit(height, outline, bold, chars):
    ol = 1 if outline else 0
    size = height
    while size > 4:
        f = D.font(size, bold)
        top, bottom = _ink(f, chars)
        if bottom - top + 2 * ol <= height:
            return f, ol, top
        size -= 1
    raise GenError('no font size fits %d px' % height)


def render(name, height, fill, outline, bold, chars, extra=()):
    """{file name: bytes} for every page of one font: the characters of the
    texts, which choose its size, and the extra ones (names.characters()),
    which fit into it."""
    f, ol, ink_top = _fit(height, outline, bold, chars)
    ink_bottom = _ink(f, chars)[1]
    top = (height - 2 * ol - (ink_bottom - ink_top)) // 2 - ink_top
    # An accent over a capital may take the outline's row over the glyphs
    # (ol): the capital keeps its height in a line no taller, the accent's
    # outline cut at the strip's top.
    shapes = _legible_glyphs(name, f, D.font(f.size, True), bold, chars, top, height - 2 * ol, ol)
    # Drawn with this much room above and below, so that what reaches past
    # the font's height can be fitted into it whole.
    room = height // 2

    def own(ch):
        pixels, width = _glyph(f, ch, 110 if bold else THRESHOLDS[0], top + room, height - 2 * ol + 2 * room)
        return frozenset((x, y - room) for x, y in pixels), width
    shapes.update(names.glyphs(name, extra, own, shapes, f.size, height - 2 * ol, _squeezed, ol))
    chars = [' '] + sorted(set(chars) - {' '} | set(shapes) | set(extra))
    glyphs = []
    for ch in chars:
        if ch == ' ' or ch in names.SPACES:
            glyphs.append((ch, int(round(f.getlength(' '))) + 2 * ol))
            continue
        # A glyph's cell is its ink and outline and one pixel: the font's own
        # side bearings on top of the outline left the words of the small
        # screens too wide for their boxes.
        adv = shapes[ch][1] + 2 * ol + 1
        if adv > 127:
            raise GenError('glyph %r of %s too wide' % (ch, name))
        glyphs.append((ch, adv))
    files = {}
    pages = [glyphs[i:i + PER_PAGE] for i in range(0, len(glyphs), PER_PAGE)]
    if len(pages) > 9:
        raise GenError('font %s needs more than nine pages' % name)
    for p, page in enumerate(pages):
        width = sum(a for _, a in page)
        mask = Image.new('L', (width, height), 0)
        x = 0
        for ch, adv in page:
            if ch != ' ':
                for gx, gy in shapes[ch][0]:
                    mask.putpixel((x + ol + gx, ol + gy), 255)
            x += adv
        img = Image.new('RGBA', (width, height), (0, 0, 0, 0))
        if ol:
            img.paste(outline + (255,), mask=mask.filter(ImageFilter.MaxFilter(3)))
        img.paste(fill + (255,), mask=mask)
        files['%s_%d.png' % (name, p)] = palette_png(img, [(255, 0, 255), fill] + ([outline] if ol else []))
        w = Writer()
        w.s8(len(page))
        w.s8(0)
        for ch, adv in page:
            w.utf(ch)
            w.s8(adv)
        files['%s_%d' % (name, p)] = w.bytes()
    return files


def fonts(sc, chars):
    out = {}
    cs = charset(chars)
    for name, height, fill, outline, bold in FONTS:
        h = int(round(height * 0.8)) if sc.f < 1 else int(height * sc.f)
        out.update(render(name, h, fill, outline, bold, cs, names.characters()))
    return out


def text_width(files, name, text, folder=None):
    """The width of a plain text in a bitmap font among the files (names
    below the class folder when one is given)."""
    prefix = folder + '/' if folder else ''
    advance, page = {}, 0
    while '%s%s_%d' % (prefix, name, page) in files:
        spacing, glyphs = parse_metric(files['%s%s_%d' % (prefix, name, page)])
        advance.update((c, a + spacing) for c, a in glyphs)
        page += 1
    return sum(advance.get(c, 0) for c in text)


def height(files, name, folder=None):
    """The height of a bitmap font among the files."""
    prefix = folder + '/' if folder else ''
    data = files['%s%s_0.png' % (prefix, name)]
    return int.from_bytes(data[20:24], 'big')


def parse_metric(data):
    r = Reader(data)
    count, spacing = r.s8(), r.s8()
    glyphs = [(r.utf(), r.s8()) for _ in range(count)]
    if not r.done():
        raise GenError('trailing bytes in a font metric file')
    return spacing, glyphs
