"""Whether the glyphs of a small bitmap font can be read: a letter is one
stroke (i and j two, and so are the colon and its kin), and so is an angle
bracket (the letter keyboard's delete key is "<-"), an umlaut is its base
letter with two separate dots above it and reads as no digit. The font
renderer repairs the glyphs that fail, and the finished fonts are checked
again on the words of the string tables and the letter keyboard's labels."""
import io
import re

from PIL import Image

DIAERESIS = {'ä': 'a', 'ö': 'o', 'ü': 'u', 'Ä': 'A', 'Ö': 'O', 'Ü': 'U'}
DIGITS = '0123456789'
_TWO_PARTS = 'ij:;!?'
_ONE_STROKE_MARKS = '<>'
# The labels the letter keyboard draws in the game font besides its letters.
KEYBOARD_LABELS = ('OK', '<-')


def expected_parts(ch):
    """How many separate parts the glyph of a letter, a digit or a mark of
    two parts has; None for the characters that are not checked."""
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


def parts(mask):
    """The 8-connected parts of a mask, each a set of pixels, top first."""
    left, out = set(mask), []
    while left:
        seed = left.pop()
        part, todo = {seed}, [seed]
        while todo:
            x, y = todo.pop()
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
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


def fault(ch, masks):
    """Why the glyph of ch among masks ({character: mask}) cannot be read,
    or None."""
    mask = masks[ch]
    want = expected_parts(ch)
    found = parts(mask)
    if want is not None and len(found) != want:
        return '%r has %d separate parts, a legible one %d' % (ch, len(found), want)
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


def colour_difference(a, b):
    """How far apart two RGB colours look: their distance in the CIELAB
    space (daylight white). About 2 is the least an eye tells apart; two
    colours that are told apart at a glance lie 40 or more apart."""
    def lab(rgb):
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
    return sum((p - q) ** 2 for p, q in zip(lab(a), lab(b))) ** 0.5


def words(tables):
    """The words of the string tables without their tags, upper-cased too
    (some texts are shown in capitals), and the letter keyboard's labels:
    [(word, language)]."""
    out = {label: 'letter keyboard' for label in KEYBOARD_LABELS}
    for lang, table in sorted(tables.items()):
        for value in table.values():
            plain = re.sub(r'<[^>]*>|%[A-Z_0-9]+%', ' ', value)
            for word in plain.split():
                for w in (word, word.upper()):
                    out.setdefault(w, lang)
    return sorted(out.items())


def check_font(strips, fill, words_of_tables):
    """Every word set in one font: strips are (picture, [(character,
    advance)]) per page. The first fault found, naming the word, or None."""
    masks = {}
    for img, glyphs in strips:
        x = 0
        for ch, advance in glyphs:
            cell = img.crop((x, 0, x + advance, img.size[1]))
            masks[ch] = mask_of(cell, fill)
            x += advance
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
