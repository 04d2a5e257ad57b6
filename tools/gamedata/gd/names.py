"""The glyphs of the characters a player's name may hold beyond those of the
texts: every font holds Latin-1 Supplement and Latin Extended-A, whatever
the texts use, and a replacement mark that the game draws for any other
character. Each glyph is the font's own, drawn whole in the font's height
(its body shortened where an accent leaves it no room, but for a capital,
which keeps its whole height under its accent: the accent may take the
outline's row above it), and no letter is drawn as another: an accent the
font draws too small to tell apart at the smallest sizes is drawn by hand
over its base letter."""
import unicodedata

from . import legibility
from .binio import GenError

# Every character of these ranges has a glyph in every font.
RANGES = ((0x00A0, 0x0100), (0x0100, 0x0180))
# Drawn for a character no page holds.
REPLACEMENT = '\ufffd'
# Spaces: the width of a space and no ink.
SPACES = {'\u00a0'}
# Drawn as another character: the soft hyphen, which shows only where a
# word breaks, as the hyphen it then is.
ALIASES = {'\u00ad': '-'}


def characters():
    """The characters every font holds for names, the replacement mark last."""
    return [chr(c) for low, high in RANGES for c in range(low, high)] + [REPLACEMENT]


# Accents above a letter, as rows of one-pixel cells ('#' inked), scaled up
# with the font; each unlike the others.
MARKS = {
    '\u0300': ('#.', '.#'),  # grave
    '\u0301': ('.#', '#.'),  # acute
    '\u0302': ('.#.', '#.#'),  # circumflex
    '\u0303': ('.#.#', '#.#.'),  # tilde
    '\u0304': ('###',),  # macron
    '\u0306': ('#..#', '.##.'),  # breve
    '\u0307': ('#',),  # dot
    '\u0308': ('#.#',),  # diaeresis
    '\u030a': ('##', '##'),  # ring
    '\u030b': ('.#..#', '#..#.'),  # double acute
    '\u030c': ('#.#', '.#.'),  # caron
    '\u0312': ('#', '#'),  # turned comma
}
# Letters whose caron the fonts draw as an apostrophe beside them: their own
# glyph stands.
BESIDE = set('ďĽľť')
# Letters whose mark below the fonts draw above them, and what it is there:
# the small g's cedilla, a turned comma.
ABOVE = {'\u0123': ('g', '\u0312')}
# The letters that lose their dot under an accent.
DOTLESS = {'i': '\u0131', 'j': '\u0237'}
DIAERESIS = '\u0308'


def _base(ch):
    """The letter under ch's accent above, and the accent; None for a
    character that is no letter with one accent above."""
    parts = ABOVE.get(ch) or unicodedata.normalize('NFD', ch)
    if len(parts) != 2 or parts[1] not in MARKS or ch in BESIDE:
        return None
    return DOTLESS.get(parts[0], parts[0]), parts[1]


def alike(a, b):
    """Whether two characters may share a glyph: a pair a sans face draws
    alike, alone or under one accent."""
    def root(ch):
        found = _base(ch)
        return (found[0], found[1]) if found else (ch, None)
    (base_a, mark_a), (base_b, mark_b) = root(a), root(b)
    return {a, b} in legibility.ALIKE or mark_a == mark_b and {base_a, base_b} in legibility.ALIKE


def is_letter(ch):
    return unicodedata.category(ch).startswith('L')


def fault(ch, mask, drawn):
    """Why the glyph of ch cannot stand among the glyphs drawn so far
    ({mask: character}), or None: a character other than a space needs ink,
    a letter a shape no other letter has, a letter with a diaeresis its two
    dots apart from each other and from the letter, as the umlauts of the
    texts have them, and the replacement mark a shape of its own."""
    if ch in SPACES:
        return '%r has ink' % ch if mask else None
    if not mask:
        return '%r has no ink' % ch
    found = _base(ch)
    if found and found[1] == DIAERESIS and len(legibility.parts(mask)) != 3:
        return '%r has no two dots apart from its letter' % ch
    twin = drawn.get(mask)
    if not twin or twin == ch:
        return None
    if REPLACEMENT in (ch, twin) or is_letter(ch) and is_letter(twin) and not alike(ch, twin):
        return '%r is drawn as %r' % (ch, twin)
    return None


def _unit(size):
    """The side of one cell of a hand-drawn mark."""
    return 1 if size < 12 else 2 if size < 24 else 3


def squeezed_into(pixels, height, squeeze):
    """A glyph's pixels made to lie within rows 0 to height - 1: rows of its
    body taken out (squeeze(pixels, rows) takes them, moving what lies
    above down) until it fits, from below by the same means upside down."""
    top = min(y for _, y in pixels)
    if top < 0:
        pixels = squeeze(pixels, -top)
        top = min(y for _, y in pixels)
        pixels = frozenset((x, y - top) for x, y in pixels) if top < 0 else pixels
    bottom = max(y for _, y in pixels)
    if bottom >= height:
        flipped = frozenset((x, -y) for x, y in pixels)
        flipped = squeeze(flipped, bottom - height + 1)
        pixels = frozenset((x, -y) for x, y in flipped)
    if min(y for _, y in pixels) < 0 or max(y for _, y in pixels) >= height:
        raise GenError('a glyph does not fit %d px' % height)
    return pixels


# The least font height whose accents stand one blank row above their
# letter; in a smaller one those of two rows touch it (a dot or a bar
# touching a letter would read as part of it).
GAP_FROM = 10


def accented(base, mark, size, height, squeeze, above=0, whole=False):
    """A letter made of its base letter's glyph (pixels, width) and a
    hand-drawn accent centred over its ink, one blank row above it where
    the font's height has room for one; a letter that leaves no room above
    it in the font's height loses rows of its body. A capital (whole) keeps
    its whole height instead, as one cut to the small letters' height reads
    as a small letter: its accent may take the above rows over the glyph's
    first row (the outline's), and where even they leave no room for it, it
    is drawn smaller, then touching the capital (a mark of two rows)."""
    pixels, width = base
    rows = MARKS[mark]
    top = min(y for _, y in pixels)
    gap = 1 if height >= GAP_FROM or len(rows) == 1 else 0
    tries = [(_unit(size), gap)]
    if whole:
        gaps = (gap, 0) if len(rows) > 1 else (gap,)
        tries = [(u, g) for g in gaps for u in range(_unit(size), 0, -1)]
    unit, gap = next(((u, g) for u, g in tries if top + above >= len(rows) * u + g), tries[-1])
    mark_w, mark_h = len(rows[0]) * unit, len(rows) * unit
    if top + above < mark_h + gap:
        pixels = squeeze(pixels, mark_h + gap - top - above)
        top = mark_h + gap - above
    xs = [x for x, _ in pixels]
    shift = max(0, (mark_w - width + 1) // 2)
    left = (min(xs) + max(xs) + 1 - mark_w) // 2 + shift
    dots = {(left + c * unit + i, top - gap - mark_h + r * unit + j)
            for r, row in enumerate(rows) for c, cell in enumerate(row) if cell == '#'
            for i in range(unit) for j in range(unit)}
    body = {(x + shift, y) for x, y in pixels}
    return frozenset(body | dots), max(width + shift, left + mark_w)


def replacement(glyphs):
    """The replacement mark: a box as tall as the capitals and as wide as
    an n, the mark fonts draw for a character they lack."""
    capital = glyphs['H'][0]
    top, bottom = min(y for _, y in capital), max(y for _, y in capital)
    width = max(3, glyphs['n'][1])
    box = {(x, y) for x in range(width) for y in (top, bottom)}
    box |= {(x, y) for x in (0, width - 1) for y in range(top, bottom + 1)}
    return frozenset(box), width


def unreadable(new, made, known):
    """The characters among new whose glyph cannot stand beside the known
    glyphs and those of new before it ({character: (mask, width)} both),
    each with why and the character it is drawn as, if any."""
    drawn = {mask: ch for ch, (mask, _) in sorted(known.items())}
    for ch in new:
        why = fault(ch, made[ch][0], drawn)
        if why:
            yield ch, why, drawn.get(made[ch][0])
        drawn.setdefault(made[ch][0], ch)


def accented_capital(ch):
    """The capital under ch's accent above, or None for a character that is
    no capital with one accent above."""
    found = ch.isupper() and _base(ch)
    return found[0] if found else None


def capital_fault(ch, mask, capital):
    """Why an accented capital's glyph would not read as a capital, or None:
    below the capital's top row it must be that capital whole, at its full
    height (one cut to the small letters' height reads as a small letter),
    and its accent must lie wholly above it."""
    top = min(y for _, y in capital)
    body = frozenset(p for p in mask if p[1] >= top)
    if body == mask:
        return '%r has no accent above its capital' % ch
    if legibility.distance(body, capital):
        return "%r is not its capital %r whole under its accent: it reads as a small letter" % (
            ch, accented_capital(ch))
    return None


def onto_capital(ch, own, capital, above):
    """The font's own accented capital (pixels, width), drawn with room,
    with its accent brought down as far as the rows above the capital and
    the above rows of the outline need, as close as touching it (a mark of
    one row keeps a blank row: a dot touching a letter reads as part of
    it); None where it does not read as its capital with the accent above
    (capital_fault) or the accent does not fit even so."""
    pixels, width = own
    if not pixels or capital_fault(ch, pixels, capital):
        return None
    top = min(y for _, y in capital)
    accent = [(x, y) for x, y in pixels if y < top]
    low, high = max(y for _, y in accent), min(y for _, y in accent)
    drop = max(0, -above - high)
    if top - 1 - (low + drop) < (1 if low == high else 0):
        return None
    return frozenset(p for p in pixels if p[1] >= top) | {(x, y + drop) for x, y in accent}, width


def glyphs(name, chars, own, known, size, height, squeeze, above=0):
    """{character: (pixels, width)} for each of chars not among the known
    glyphs: own(ch) is the font's glyph drawn with room above and below,
    which is made to fit the height; an accented capital is its capital
    whole with the accent above it, which may take the above rows of the
    outline over the glyphs (onto_capital), else drawn by hand. A letter
    with an accent above that the font draws as another letter (and that
    other letter too where it has one), or whose diaeresis it draws as one
    blot, gets its accent drawn by hand."""
    new = [ch for ch in chars if ch not in known]

    def fitted(ch):
        pixels, width = own(ch)
        return (squeezed_into(pixels, height, squeeze) if pixels else pixels), width

    def by_hand(ch):
        letter, mark = _base(ch)
        base = known.get(letter) or made.get(letter) or fitted(letter)
        return accented(base, mark, size, height, squeeze, above, whole=True)

    made = {}
    for ch in new:
        if ch in ALIASES or ch == REPLACEMENT:
            continue
        capital = accented_capital(ch)
        made[ch] = fitted(ch) if not capital else \
            onto_capital(ch, own(ch), known[capital][0], above) or by_hand(ch)
    made.update((ch, made.get(target) or known[target]) for ch, target in ALIASES.items() if ch in new)
    if REPLACEMENT in new:
        made[REPLACEMENT] = replacement(known)
    drawn_by_hand = set()
    while True:
        switch = {c for ch, _, twin in unreadable(new, made, known) for c in (ch, twin)
                  if c in made and c not in drawn_by_hand and _base(c)}
        if not switch:
            break
        for ch in switch:
            made[ch] = by_hand(ch)
        drawn_by_hand |= switch
    for _, why, _ in unreadable(new, made, known):
        raise GenError('font %s at %d px: %s' % (name, height, why))
    return made
