"""Whether the mark of a letter stands apart from the letter, so that it
reads at the fonts' smallest sizes: a mark above is a part of its own a
blank row above the letter (where the line has no row to spare it may touch
the letter, keeping a shape of its own), a ring shows its hole, a mark below
hangs under the letter without merely lengthening one of its strokes, a
mark beside it is a part of its own, a bar crosses the stroke it bars (that
of Ł slanting, as a t's crossbar does not) and the stroke of Ø crosses the
bowl and reaches out of it at both ends. Also the marks drawn by hand where
the font's own do not read."""
import unicodedata

from PIL import Image, ImageDraw

from . import legibility

ABOVE, BELOW, OGONEK, BESIDE, BAR, SLASH = 'above', 'below', 'ogonek', 'beside', 'bar', 'slash'
RING = '\u030a'
# What the checks call each mark.
NAMES = {'\u0300': 'grave', '\u0301': 'acute', '\u0302': 'circumflex', '\u0303': 'tilde', '\u0304': 'macron',
         '\u0306': 'breve', '\u0307': 'dot', '\u0308': 'diaeresis', RING: 'ring', '\u030b': 'double acute',
         '\u030c': 'caron', '\u0312': 'comma', '\u0327': 'cedilla', '\u0328': 'ogonek'}
# Marks above drawn in one row; any other flattened into one reads as one
# of them (a tilde as a macron).
FLAT = {'macron', 'dot', 'diaeresis'}
# Letters whose cedilla the fonts draw as a comma below, apart from the letter.
COMMA_BELOW = set('\u0122\u0136\u0137\u013b\u013c\u0145\u0146\u0156\u0157')
# Letters with a mark that is no accent above, no cedilla and no ogonek:
# {letter: (base letter, kind, name of the mark)}.
OTHERS = {
    '\u00d8': ('O', SLASH, 'stroke'), '\u00f8': ('o', SLASH, 'stroke'),
    '\u00d0': ('D', BAR, 'bar'), '\u0110': ('D', BAR, 'bar'), '\u0111': ('d', BAR, 'bar'),
    '\u0126': ('H', BAR, 'bar'), '\u0127': ('h', BAR, 'bar'), '\u0141': ('L', BAR, 'bar'),
    '\u0142': ('l', BAR, 'bar'), '\u0166': ('T', BAR, 'bar'), '\u0167': ('t', BAR, 'bar'),
    '\u010f': ('d', BESIDE, 'caron'), '\u013d': ('L', BESIDE, 'caron'), '\u013e': ('l', BESIDE, 'caron'),
    '\u0165': ('t', BESIDE, 'caron'), '\u013f': ('L', BESIDE, 'middle dot'), '\u0140': ('l', BESIDE, 'middle dot'),
    '\u0149': ('n', BESIDE, 'apostrophe'),
}
# Bars that slant, rising to the right: level, they read as a t's crossbar.
SLANTED = set('\u0141\u0142')
# Marks drawn beside a letter on its left.
LEFT = set('\u0149')


def below(ch):
    """(base letter, kind, name) of a letter with a cedilla or an ogonek,
    else None."""
    parts = unicodedata.normalize('NFD', ch)
    if len(parts) == 2 and parts[1] in ('\u0327', '\u0328'):
        return parts[0], BELOW if parts[1] == '\u0327' else OGONEK, NAMES[parts[1]]
    return None


def _rows(mask):
    return sorted({y for _, y in mask})


def _shift(mask, dx, dy=0):
    return frozenset((x + dx, y + dy) for x, y in mask)


def holes(mask):
    """The blank regions a mask's ink encloses (4-connected), as one set."""
    if not mask:
        return frozenset()
    xs, ys = [x for x, _ in mask], [y for _, y in mask]
    x0, x1, y0, y1 = min(xs) - 1, max(xs) + 1, min(ys) - 1, max(ys) + 1
    outside, todo = {(x0, y0)}, [(x0, y0)]
    while todo:
        x, y = todo.pop()
        for p in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if x0 <= p[0] <= x1 and y0 <= p[1] <= y1 and p not in mask and p not in outside:
                outside.add(p)
                todo.append(p)
    return frozenset((x, y) for x in range(x0, x1 + 1) for y in range(y0, y1 + 1)
                     if (x, y) not in mask and (x, y) not in outside)


def _hole_count(mask):
    return len(legibility.parts(holes(mask), four=True))


def placed(glyph, base):
    """The base letter's pixels shifted sideways to where they best match
    the glyph's (a mark on the left moves the letter right)."""
    dx = max(range(-4, 5), key=lambda d: (len(glyph & _shift(base, d)), -abs(d)))
    return _shift(base, dx)


def _middle_inked(base):
    """Whether the letter's top row has ink under the middle of its ink,
    where the bottom of a ring can rest on it (the apex of an A)."""
    xs = [x for x, _ in base]
    top = min(y for _, y in base)
    middle = (min(xs) + max(xs)) / 2
    return any((x, top) in base for x in {int(middle), int(middle + 0.5)})


def _letter_top(glyph, base):
    """The first row of the letter under a mark that touches it: the
    glyph's rows matched from the bottom up with its base letter's, of
    which it may lack some (a letter shortened to make room for its mark)."""
    letter = placed(glyph, base)
    wanted = [frozenset(x for x, y in letter if y == row) for row in _rows(letter)]
    top = min(y for _, y in base)
    for row in reversed(_rows(glyph)):
        ink = frozenset(x for x, y in glyph if y == row)
        while wanted and wanted[-1] != ink:
            wanted.pop()
        if not wanted:
            break
        wanted.pop()
        top = row
    return top


def _above_fault(ch, name, glyph, base, ceiling):
    found = legibility.parts(glyph)
    letter = max(found, key=lambda p: max(y for _, y in p))
    top = min(y for _, y in base)
    body_top = min((y for _, y in letter if y >= top), default=top)
    if any(max(y for _, y in p) >= body_top for p in found if p is not letter):
        return '%r: a piece of it stands beside its letter, not above it' % ch
    room = top - ceiling
    hole = name == 'ring' and _hole_count(glyph) > _hole_count(base)
    flat = name not in FLAT and len({y for p in found if p is not letter for _, y in p}) == 1
    if flat and not (name == 'ring' and room < 3):
        return '%r: its %s is flattened into one row: it reads as a dot or a bar' % (ch, name)
    if not any(y < top for _, y in letter):
        if len(found) == 1:
            return '%r shows no %s above its letter' % (ch, name)
        if name == 'ring' and not hole and (room >= 3 or room >= 2 and _middle_inked(base)):
            return '%r: its ring shows no hole: it reads as a dot' % ch
        return None
    if min(y for _, y in glyph) > ceiling:
        return '%r: its %s touches the letter, though the line has room for a blank row between them' % (ch, name)
    top = _letter_top(glyph, base)
    mark = [(x, y) for x, y in glyph if y < top]
    if not mark:
        return '%r shows no %s above its letter' % (ch, name)
    rows = _rows(mark)
    if all(all((x, y) in glyph for y in rows) for x in {x for x, _ in mark}):
        return '%r: its %s is a blot on the letter: it reads as part of it' % (ch, name)
    if name == 'ring' and not hole:
        return '%r: its ring shows no hole: it reads as part of the letter' % ch
    return None


def _below_fault(ch, name, glyph, base):
    bottom = max(y for _, y in base)
    mark = {(x, y) for x, y in glyph if y > bottom}
    if not mark:
        return '%r shows no %s below its letter' % (ch, name)
    apart = set().union(*(p for p in legibility.parts(glyph) if min(y for _, y in p) > bottom))
    hanging = mark - apart
    if hanging and all((x, y - 1) in glyph and (x, y - 2) in glyph for x, y in hanging):
        return '%r: its %s only lengthens a stroke of the letter' % (ch, name)
    return None


def _crossings(glyph, letter):
    """(first column, last column, pixels left of it, pixels right of it) of
    each stroke of the letter that the glyph's marks cross: the stroke runs
    on above and below."""
    mark = glyph - letter
    out = []
    for y in _rows(letter):
        xs = sorted(x for x, yy in letter if yy == y)
        runs, start = [], xs[0]
        for a, b in zip(xs, xs[1:] + [None]):
            if b != a + 1:
                runs.append((start, a))
                start = b
        for a, b in runs:
            # A slanting bar crosses a wide stroke over as many rows.
            near = [p for p in mark if abs(p[1] - y) <= 1 + b - a]
            left = [p for p in near if p[0] == a - 1]
            right = [p for p in near if p[0] == b + 1]
            ys = [y for _, y in left + right]
            through = left and right and all(any((x, row) in glyph for x in range(a, b + 1))
                                             for row in (min(ys) - 1, max(ys) + 1))
            if through:
                out.append((a, b, [p for p in mark if p[0] < a], [p for p in mark if p[0] > b]))
    return out


def _bar_fault(ch, name, glyph, base):
    letter = placed(glyph, base)
    crossings = _crossings(glyph, letter)
    if not crossings:
        return '%r: its %s does not cross the letter\'s stroke' % (ch, name)
    if ch not in SLANTED:
        return None

    def mean_y(pixels):
        return sum(y for _, y in pixels) / len(pixels)

    def level(a, b, side):
        """Whether the bar holds more pixels in a row than the stroke is wide."""
        return any(sum(1 for _, y in side if y == row) > b - a + 1 for row in {y for _, y in side})
    if not any(mean_y(right) < mean_y(left) and not level(a, b, left) and not level(a, b, right)
               for a, b, left, right in crossings):
        return '%r: its %s lies level: it reads as a t\'s crossbar' % (ch, name)
    # A slant one pixel past the stroke on either side reads as a wobble
    # in the stroke: it reaches further on one side at least.
    if not any(max(x for x, _ in right) - b + a - min(x for x, _ in left) >= 3 for a, b, left, right in crossings):
        return '%r: its %s hardly reaches past the stroke: it reads as a bent stroke' % (ch, name)
    return None


def _tail(mark, letter, counter, corner):
    """Whether the mark ends out of the letter at a corner (+1 or -1 for
    the upper right or the lower left of its middle) in a pixel that meets
    the letter's ink at most diagonally: a lengthened row or column of the
    letter is no stroke."""
    xs, ys = [x for x, _ in letter], [y for _, y in letter]
    cx, cy = (min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2
    return any(corner * (x - cx) > 0 and corner * (cy - y) > 0 and (x, y) not in counter
               and not any(p in letter for p in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)))
               for x, y in mark)


def _slash_fault(ch, name, glyph, base):
    letter = placed(glyph, base)
    mark = glyph - letter
    counter = holes(letter)
    if not mark & counter:
        return '%r: its %s does not cross the letter' % (ch, name)
    if not (_tail(mark, letter, counter, 1) and _tail(mark, letter, counter, -1)):
        return '%r: its %s does not reach out of the letter at both ends: it barely shows' % (ch, name)
    return None


def fault(ch, kind, name, glyph, base, ceiling=0):
    """Why the mark (kind, name) of ch does not stand apart from its letter,
    or None: glyph is ch's pixels, base its base letter's in the same font,
    ceiling the first row a glyph may ink."""
    if not glyph or not base:
        return None
    if kind == ABOVE:
        return _above_fault(ch, name, glyph, base, ceiling)
    if kind in (BELOW, OGONEK):
        return _below_fault(ch, name, glyph, base)
    if kind == BESIDE:
        if len(legibility.parts(glyph)) <= len(legibility.parts(base)):
            return '%r: its %s touches the letter: it reads as part of it' % (ch, name)
        return None
    if kind == BAR:
        return _bar_fault(ch, name, glyph, base)
    return _slash_fault(ch, name, glyph, base)


def _block(x, y, unit):
    return {(x + i, y + j) for i in range(unit) for j in range(unit)}


def _glyph(pixels):
    """(pixels, width) with the ink moved to start at column 0."""
    x0 = min(x for x, _ in pixels)
    pixels = _shift(pixels, -x0)
    return pixels, max(x for x, _ in pixels) + 1


def _diagonal(x, y, x_end, unit):
    """A line rising to the right at 45 degrees from (x, y) to column x_end."""
    return _line([(x, y), (x_end, y - (x_end - x))], unit)


def _line(ends, unit):
    """The pixels of a straight line unit pixels thick between two points."""
    xs, ys = [x for x, _ in ends], [y for _, y in ends]
    x0, y0 = min(xs) - unit, min(ys) - unit
    w, h = max(xs) - x0 + 2 * unit, max(ys) - y0 + 2 * unit
    mask = Image.new('1', (w, h), 0)
    ImageDraw.Draw(mask).line([(x - x0, y - y0) for x, y in ends], fill=1, width=unit)
    data = mask.load()
    return {(x + x0, y + y0) for x in range(w) for y in range(h) if data[x, y]}


def _fits(pixels, height, above):
    return all(-above <= y < height for _, y in pixels)


def _below(ch, kind, letter, unit, height, above):
    bottom = max(y for _, y in letter)
    xs = sorted(x for x, y in letter if y == bottom)
    middle = (xs[0] + xs[-1]) // 2
    out = []
    for u in range(unit, 0, -1):
        if kind == OGONEK:
            # Down from the letter's right foot, its tip turned right.
            out.append(_block(xs[-1], bottom + 1, u) | _block(xs[-1] + u, bottom + 1 + u, u))
            out.append(_block(xs[-1] + u, bottom + 1, u))
        elif ch in COMMA_BELOW:
            # A comma under the letter, a blank row between them; else a dot.
            out.append(_block(middle + u, bottom + 2, u) | _block(middle, bottom + 2 + u, u))
            out.append(_block(middle, bottom + 2, u))
        else:
            # A hook from the letter's foot, its tip turned left.
            out.append(_block(middle, bottom + 1, u) | _block(middle - u, bottom + 1 + u, u))
            out.append(_block(middle, bottom + 1, u))
    return [letter | m for m in out if _fits(m, height, above)]


def _beside(ch, name, letter, unit, above):
    """The letter with its mark a blank column beside it, narrowest first:
    a middle dot halfway up, an apostrophe by its top (raised where that
    keeps it off a lower stroke that reaches further out)."""
    top, bottom = min(y for _, y in letter), max(y for _, y in letter)
    out = []
    for u in range(unit, 0, -1):
        if name == 'middle dot':
            mark, rises = _block(0, 0, u), [(top + bottom) // 2 - top]
        elif ch in LEFT:
            mark, rises = _block(0, 0, u) | _block(0, u, u), [-2 * u]
        else:
            mark, rises = _block(0, 0, u) | _block(0, u, u), [0, -u, -2 * u]
        rows = len(_rows(mark))
        for y0 in (top + rise for rise in rises if top + rise >= -above):
            if ch in LEFT:
                out.append(_shift(letter, 2 * u) | _shift(mark, 0, y0))
                continue
            near = [x for x, y in letter if y0 - 1 <= y <= y0 + rows]
            out.append(letter | _shift(mark, max(near) + 1 + u, y0))
    return sorted(out, key=lambda shape: max(x for x, _ in shape) - min(x for x, _ in shape))


# Where on its letter's height a bar lies (0 its top, 1 its bottom).
BAR_HEIGHTS = {'\u0166': 0.55, '\u0167': 0.75, '\u0141': 0.55, '\u0111': 0.2, '\u0127': 0.2, '\u0126': 0.2}
# Letters whose strokes may be lengthened upwards to leave their bar a
# stroke above it (a small letter's ascender, the stems of Ħ).
RAISED = set('\u0111\u0127\u0126')
# Bars across the letter's last stroke (đ's ascender), and across all of
# its strokes (Ħ's stems).
LAST_STROKE, ACROSS = set('\u0111'), set('\u0126')


def _bar(ch, shape, y, unit):
    """(first and last column of the stroke crossed, pixels) of the bar of
    ch across its letter's stroke in row y: đ's across its ascender (the
    last stroke), any other's across the first, Ħ's on to the last; Ł's
    slanting up through it, reaching further right."""
    xs = sorted(x for x, yy in shape if yy == y)
    ends = [x for x in xs if x + 1 not in xs]
    starts = [x for x in xs if x - 1 not in xs]
    a, b = (starts[-1], ends[-1]) if ch in LAST_STROKE else (starts[0], ends[0])
    if ch in SLANTED:
        return a, b, _diagonal(a - unit, y + unit + (b - a) // 2, b + 2 * unit, unit)
    right = xs[-1] if ch in ACROSS else b
    return a, b, {(x, y + j) for x in range(a - unit, right + unit + 1) for j in range(unit)}


def _free(shape, bar, a, b):
    """Whether a bar's ends stand off the rest of its letter: none touches
    ink but of the strokes it crosses (those running on above and below it)."""
    ys = [y for _, y in bar]
    strokes = set(range(a, b + 1)) | {x for x, y in shape if y == min(ys) - 1 and (x, max(ys) + 1) in shape}
    return not any((x + dx, y + dy) in shape and x + dx not in strokes
                   for x, y in bar - shape if x not in strokes for dx in (-1, 0, 1) for dy in (-1, 0, 1))


def _bars(ch, letter, unit, above):
    """Bars across the letter's stroke, best first: those whose ends stand
    off the rest of the letter before those that run into it, nearest the
    height where the bar belongs first; where no bar on the letter stands
    off it, one over its strokes lengthened upwards comes before those that
    run into it."""
    top = min(y for _, y in letter)
    shapes = [(letter, 0)]
    if ch in RAISED and top - unit >= -above:
        stems = [x for x, y in letter if y == top]
        shapes.append((letter | {(x, top - i) for x in stems for i in range(1, unit + 1)}, 1))
    ranked = []
    for shape, raised in shapes:
        rows = _rows(shape)
        want = rows[0] + BAR_HEIGHTS.get(ch, 0.5) * (rows[-1] - rows[0])
        for y in rows[1:-1]:
            a, b, bar = _bar(ch, shape, y, unit)
            ranked.append(((not _free(shape, bar, a, b), raised, abs(y - want)), shape | bar))
    return [shape for _, shape in sorted(ranked, key=lambda r: r[0])]


def _slashes(letter, unit, height, above):
    xs, ys = [x for x, _ in letter], [y for _, y in letter]
    left, right, top, bottom = min(xs), max(xs), min(ys), max(ys)
    # Through the middle of the letter, out of its corners.
    middle = (left + right + top + bottom) // 2
    out = []
    for u in range(unit, 0, -1):
        for reach in (u, 0):
            stroke = _diagonal(middle - bottom - reach, bottom + reach, middle - top + reach, u)
            if _fits(stroke, height, above):
                out.append(letter | stroke)
    return out


def drawn(ch, kind, name, base, unit, height, above):
    """Glyphs (pixels, width) of ch with its mark drawn by hand on its base
    letter's glyph, best first: each lies within rows -above to height - 1."""
    letter = base[0]
    if kind in (BELOW, OGONEK):
        shapes = _below(ch, kind, letter, unit, height, above)
    elif kind == BESIDE:
        shapes = _beside(ch, name, letter, unit, above)
    elif kind == BAR:
        shapes = _bars(ch, letter, unit, above)
    else:
        shapes = _slashes(letter, unit, height, above)
    return [_glyph(s) for s in shapes if _fits(s, height, above)]
