"""Whether the glyphs of a small bitmap font can be read: each character
the texts use reads as itself. A letter is one stroke (i and j two, and so
are the colon and its kin), and so is an angle bracket (the letter
keyboard's delete key is "<-"); an umlaut is its base letter with two
separate dots above it and reads as no digit; a round bracket bows, a slash
leans, a cross crosses and a dash lies; and no glyph is drawn as another's.
The font renderer repairs the glyphs that fail, and the finished fonts are
checked again on the words of the string tables and the letter keyboard's
labels."""
import io
import math
import re

from PIL import Image

DIAERESIS = {'ä': 'a', 'ö': 'o', 'ü': 'u', 'Ä': 'A', 'Ö': 'O', 'Ü': 'U'}
DIGITS = '0123456789'
_TWO_PARTS = 'ij:;!?='
_ONE_STROKE_MARKS = "<>()/\\-_+'.,@"
# The labels the letter keyboard draws in the game font besides its letters.
KEYBOARD_LABELS = ('OK', '<-')


def expected_parts(ch):
    """How many separate parts the glyph of a letter, a digit or a mark of
    one or two parts has; None for the characters that are not counted."""
    if ch in DIAERESIS:
        return 3
    if ch in _TWO_PARTS:
        return 2
    if ch.isascii() and ch.isalnum() or ch == 'ß' or ch in _ONE_STROKE_MARKS:
        return 1
    return None


def mask_of(img, colour):
    """The pixels of an RGBA picture that have the given colour, as a set
    of (x, y)."""
    img = img.convert('RGBA')
    w, h = img.size
    data = img.load()
    return frozenset((x, y) for y in range(h) for x in range(w) if data[x, y][:3] == colour and data[x, y][3])


def parts(mask, four=False):
    """The 8-connected parts of a mask (4-connected with four), each a set
    of pixels, top first."""
    steps = [(1, 0), (-1, 0), (0, 1), (0, -1)] if four else [(dx, dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)]
    left, out = set(mask), []
    while left:
        seed = left.pop()
        part, todo = {seed}, [seed]
        while todo:
            x, y = todo.pop()
            for dx, dy in steps:
                p = (x + dx, y + dy)
                if p in left:
                    left.remove(p)
                    part.add(p)
                    todo.append(p)
        out.append(part)
    return sorted(out, key=lambda p: (min(y for _, y in p), min(x for x, _ in p)))


def _aligned(mask):
    if not mask:
        return frozenset()
    x0 = min(x for x, _ in mask)
    return frozenset((x - x0, y) for x, y in mask)


def distance(a, b):
    """Pixels in which two glyphs differ, their ink aligned at the left and
    shifted by at most one column either way."""
    a, b = _aligned(a), _aligned(b)
    return min(len(a ^ frozenset((x + dx, y) for x, y in b)) for dx in (-1, 0, 1))


def _rows(mask):
    """{y: sorted x of the ink in that row} of a mask."""
    rows = {}
    for x, y in mask:
        rows.setdefault(y, []).append(x)
    return {y: sorted(xs) for y, xs in rows.items()}


def _bows(side):
    """A round bracket: the ink of its middle row stands further out (to
    the side it opens away from) than that of its ends, on both edges."""
    def rule(mask):
        rows = _rows(mask)
        ys = sorted(rows)
        if len(ys) < 3:
            return 'is too short to bow'
        top, middle, bottom = rows[ys[0]], rows[ys[len(ys) // 2]], rows[ys[-1]]
        out = (lambda xs: -xs[0], lambda xs: -xs[-1]) if side == 'left' else (lambda xs: xs[-1], lambda xs: xs[0])
        if all(edge(middle) > edge(end) for edge in out for end in (top, bottom)):
            return None
        return 'does not bow: it reads as a bar'
    return rule


def _leans(side):
    """A slash: its top stands to one side of its bottom, and no column
    holds more than half its height, so that it reads as one slanted stroke
    and not as a bar with a step."""
    def rule(mask):
        rows = _rows(mask)
        ys = sorted(rows)
        top, bottom = rows[ys[0]], rows[ys[-1]]
        if (top[0] <= bottom[-1]) if side == 'right' else (top[-1] >= bottom[0]):
            return 'does not lean'
        height = ys[-1] - ys[0] + 1
        column = max(sum(1 for x, _ in mask if x == c) for c in {x for x, _ in mask})
        if 2 * column > height:
            return 'is too steep: one column holds %d of its %d rows' % (column, height)
        return None
    return rule


def _crosses(mask):
    """A plus: one row runs its whole width and one column its whole height."""
    xs, ys = {x for x, _ in mask}, {y for _, y in mask}
    width, height = max(xs) - min(xs) + 1, max(ys) - min(ys) + 1
    if width < 3 or height < 3:
        return 'is too small to cross'
    longest_row = max(len(r) for r in _rows(mask).values())
    longest_column = max(sum(1 for x, _ in mask if x == c) for c in xs)
    if longest_row < width or longest_column < height:
        return 'does not cross'
    return None


def _lies(mask):
    """A dash: wider than tall."""
    xs, ys = {x for x, _ in mask}, {y for _, y in mask}
    if max(xs) - min(xs) <= max(ys) - min(ys):
        return 'is no wider than tall'
    return None


# Characters a sans face draws alike at some sizes, which the words around
# them tell apart as in any sans text: the capital I and the small l (also
# under one accent); the capital eth and D with stroke, which are one
# shape; and the hyphen and the soft hyphen, which shows as one where a
# word breaks.
ALIKE = [{'I', 'l'}, {'\u00d0', '\u0110'}, {'-', '\u00ad'}]

SHAPES = {'(': _bows('left'), ')': _bows('right'), '/': _leans('right'), '\\': _leans('left'), '+': _crosses,
          '-': _lies, '_': _lies}


def fault(ch, masks):
    """Why the glyph of ch among masks ({character: mask}) cannot be read,
    or None."""
    mask = masks[ch]
    want = expected_parts(ch)
    found = parts(mask)
    if want is not None and len(found) != want:
        return '%r has %d separate parts, a legible one %d' % (ch, len(found), want)
    if mask and ch in SHAPES:
        why = SHAPES[ch](mask)
        if why:
            return '%r %s' % (ch, why)
    twin = next((other for other in sorted(masks)
                 if other != ch and masks[other] == mask and {ch, other} not in ALIKE), None)
    if mask and twin:
        return '%r is drawn as %r' % (ch, twin)
    if ch not in DIAERESIS:
        return None
    body = found[-1]
    top = min(y for _, y in body)
    dots = found[:-1]
    if any(max(y for _, y in d) >= top - 1 for d in dots):
        return '%r has no blank row between its dots and the letter' % ch
    accent = sum(len(d) for d in dots)
    base = DIAERESIS[ch]
    if base in masks and distance(mask, masks[base]) < accent:
        return '%r shows no more than its base letter %r' % (ch, base)
    for digit in DIGITS:
        if digit in masks and distance(mask, masks[digit]) <= accent + 1:
            return '%r reads as %r' % (ch, digit)
    return None


def contrast(a, b):
    """The contrast ratio of two RGB colours (1 to 21), from their relative
    luminance as screen standards define it; 4.5 is the least that small
    text needs."""
    def luminance(rgb):
        def channel(v):
            v /= 255
            return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
        r, g, b = (channel(v) for v in rgb)
        return 0.2126 * r + 0.7152 * g + 0.0722 * b
    hi, lo = sorted((luminance(a), luminance(b)), reverse=True)
    return (hi + 0.05) / (lo + 0.05)


def lab(rgb):
    """An RGB colour in the CIELAB space (daylight white): lightness, a, b."""
    def channel(v):
        v /= 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(v) for v in rgb)
    xyz = (0.4124 * r + 0.3576 * g + 0.1805 * b, 0.2126 * r + 0.7152 * g + 0.0722 * b,
           0.0193 * r + 0.1192 * g + 0.9505 * b)
    white = (0.95047, 1.0, 1.08883)

    def f(t):
        return t ** (1 / 3) if t > (6 / 29) ** 3 else t / (3 * (6 / 29) ** 2) + 4 / 29
    fx, fy, fz = (f(v / w) for v, w in zip(xyz, white))
    return 116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)


def chroma_hue(rgb):
    """How colourful an RGB colour is and its hue angle in degrees, in the
    CIELAB space."""
    _, a, b = lab(rgb)
    return math.hypot(a, b), math.degrees(math.atan2(b, a)) % 360


# The least contrast at which a pixel of a letter stands off what lies
# behind it (the screen standards' least for large text and for the parts
# of a graphic).
INK_CONTRAST = 3


def visible_ink(img, behind):
    """How many pixels of an RGBA picture stand off a background colour: the
    weight its letters have there. An outline of the background's own
    darkness adds nothing to it; one that stands off it makes the letters
    bolder."""
    seen = {}
    count = 0
    for pixel in img.convert('RGBA').getdata():
        if pixel[3]:
            rgb = pixel[:3]
            if rgb not in seen:
                seen[rgb] = contrast(rgb, behind) >= INK_CONTRAST
            count += seen[rgb]
    return count


def of_family(colour, mark, plain):
    """Whether a colour reads as one of the mark's family, beside plain
    colours: its hue lies within 60 degrees of the mark's and it is more
    colourful than the plain one (a gold beside an orange mark does; a pale
    cream or a white does not)."""
    c, h = chroma_hue(colour)
    _, mark_h = chroma_hue(mark)
    plain_c, _ = chroma_hue(plain)
    return c > plain_c and abs((h - mark_h + 180) % 360 - 180) < 60


def words(tables):
    """The words of the string tables without their tags, upper-cased too
    (some texts are shown in capitals), and the letter keyboard's labels:
    [(word, language)]."""
    out = {label: 'letter keyboard' for label in KEYBOARD_LABELS}
    for lang, table in sorted(tables.items()):
        for value in table.values():
            # A non-breaking space shows as a space inside its word.
            plain = re.sub(r'<[^>]*>|%[A-Z_0-9]+%|&nbsp;|&NBSP;', ' ', value)
            for word in plain.split():
                for w in (word, word.upper()):
                    out.setdefault(w, lang)
    return sorted(out.items())


def glyph_masks(strips, fill):
    """{character: mask} of one font's glyphs: strips are (picture,
    [(character, advance)]) per page, the glyphs' pixels those of the fill
    colour."""
    masks = {}
    for img, glyphs in strips:
        x = 0
        for ch, advance in glyphs:
            cell = img.crop((x, 0, x + advance, img.size[1]))
            masks[ch] = mask_of(cell, fill)
            x += advance
    return masks


def check_font(strips, fill, words_of_tables, masks=None):
    """Every word set in one font: strips are (picture, [(character,
    advance)]) per page, or masks their glyph_masks. The first fault found,
    naming the word, or None."""
    masks = masks or glyph_masks(strips, fill)
    faults = {}
    for word, lang in words_of_tables:
        for ch in word:
            if ch not in masks:
                continue
            if ch not in faults:
                faults[ch] = fault(ch, masks)
            if faults[ch]:
                return '%s in "%s" (%s)' % (faults[ch], word, lang)
    return None


def strip_picture(data):
    return Image.open(io.BytesIO(data)).convert('RGBA')
