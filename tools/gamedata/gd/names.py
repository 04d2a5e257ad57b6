"""The glyphs of the characters a player's name may hold beyond those of the
texts: every font holds Latin-1 Supplement and Latin Extended-A, whatever
the texts use, and a replacement mark that the game draws for any other
character. Each glyph is the font's own, drawn whole in the font's height
(its body shortened where an accent leaves it no room, but for a capital,
which keeps its whole height under its accent: the accent may take the
outline's row above it), no letter is drawn as another, and every mark
stands apart from its letter (marks.fault): a mark the font draws too small
to tell apart, run into its letter or flattened at the smallest sizes is
drawn by hand on its base letter."""
import unicodedata

from . import legibility, marks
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
    '\u030a': ('###', '#.#', '###'),  # ring
    '\u030b': ('.#..#', '#..#.'),  # double acute
    '\u030c': ('#.#', '.#.'),  # caron
    '\u0312': ('#', '#'),  # turned comma
}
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
    if len(parts) != 2 or parts[1] not in MARKS or ch in marks.OTHERS:
        return None
    return DOTLESS.get(parts[0], parts[0]), parts[1]


def mark_of(ch):
    """(base letter, kind, name of the mark) of a letter with one mark
    (marks.fault), else None."""
    found = _base(ch)
    if found:
        return found[0], marks.ABOVE, marks.NAMES[found[1]]
    return marks.below(ch) or marks.OTHERS.get(ch)


def base_mask(letter, masks):
    """The glyph of a base letter among masks: a dotless one missing from
    them is its dotted letter's without the dot."""
    if letter in masks:
        return masks[letter]
    dotted = next((d for d, dotless in DOTLESS.items() if dotless == letter), None)
    found = legibility.parts(masks.get(dotted, frozenset()))
    return frozenset().union(*found[1:]) if len(found) > 1 else None


def mark_fault(ch, masks, ceiling=0):
    """Why the mark of ch's glyph among masks ({character: mask}) does not
    stand apart from its letter, or None (marks.fault)."""
    found = mark_of(ch)
    base = found and ch in masks and base_mask(found[0], masks)
    return base and marks.fault(ch, found[1], found[2], masks[ch], base, ceiling)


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


# Other shapes of a mark, tried after its own where that does not read: a
# ring of two rows over a letter whose top closes it (the apex of an A),
# and one of a row that stands apart where no ring fits.
FALLBACKS = {'\u030a': (('###', '#.#'), ('##',))}


def accents(base, mark, size, height, squeeze, above=0):
    """Letters made of a base letter's glyph (pixels, width) and a
    hand-drawn accent centred over its ink, best first: one blank row above
    the letter, at the largest size that fits, then touching it (where the
    line has no row to spare), then over the letter's body shortened to
    make room for it. The accent may take the above rows over the glyph's
    first row (the outline's)."""
    pixels, width = base
    top = min(y for _, y in pixels)
    forms = [MARKS[mark]] + list(FALLBACKS.get(mark, ()))
    tries = [(rows, u, gap, False) for rows in forms for gap in (1, 0) for u in range(_unit(size), 0, -1)
             if top + above >= len(rows) * u + gap]
    tries += [(rows, 1, gap, True) for gap in (1, 0) for rows in forms if top + above < len(rows) + gap]
    for rows, unit, gap, short in tries:
        body, body_top = pixels, top
        mark_w, mark_h = len(rows[0]) * unit, len(rows) * unit
        if short:
            body = squeeze(pixels, mark_h + gap - top - above)
            body_top = mark_h + gap - above
        xs = [x for x, _ in body]
        shift = max(0, (mark_w - width + 1) // 2)
        left = (min(xs) + max(xs) + 1 - mark_w) // 2 + shift
        dots = {(left + c * unit + i, body_top - gap - mark_h + r * unit + j)
                for r, row in enumerate(rows) for c, cell in enumerate(row) if cell == '#'
                for i in range(unit) for j in range(unit)}
        yield frozenset({(x + shift, y) for x, y in body} | dots), max(width + shift, left + mark_w)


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
    with a mark that the font draws as another letter (and that other
    letter too where it has one), whose diaeresis it draws as one blot or
    whose mark does not stand apart (marks.fault), gets its mark drawn by
    hand: the first drawing that stands apart, one drawn as no other glyph
    first."""
    new = [ch for ch in chars if ch not in known]

    def fitted(ch):
        pixels, width = own(ch)
        return (squeezed_into(pixels, height, squeeze) if pixels else pixels), width

    def base_of(letter):
        return known.get(letter) or made.get(letter) or fitted(letter)

    def mark_fault_of(ch, glyph):
        letter, kind, mark = mark_of(ch)
        return marks.fault(ch, kind, mark, glyph[0], base_of(letter)[0], -above)

    def by_hand(ch):
        """The first of the marks drawn by hand that stands apart."""
        letter, kind, mark = mark_of(ch)
        base = base_of(letter)
        if kind == marks.ABOVE:
            shapes = accents(base, _base(ch)[1], size, height, squeeze, above)
        else:
            shapes = marks.drawn(ch, kind, mark, base, _unit(size), height, above)
        # Those drawn as another glyph last: the other may be drawn by hand
        # in its turn.
        others = {glyph[0]: c for c, glyph in sorted(list(known.items()) + list(made.items())) if c != ch}
        shapes = sorted(shapes, key=lambda shape: fault(ch, shape[0], others) is not None)
        for shape in shapes:
            if not mark_fault_of(ch, shape):
                return shape
        why = shapes and mark_fault_of(ch, shapes[0])
        raise GenError('font %s at %d px: %s' % (name, height, why or '%r has no room for its mark' % ch))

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
    # Marks drawn by hand stand apart: the font's own are checked once.
    run_in = {ch for ch in made if mark_of(ch) and mark_fault_of(ch, made[ch])}
    while True:
        switch = {c for ch, _, twin in unreadable(new, made, known) for c in (ch, twin)} | run_in
        switch = {c for c in switch if c in made and c not in drawn_by_hand and mark_of(c)}
        run_in = set()
        if not switch:
            break
        for ch in sorted(switch):
            made[ch] = by_hand(ch)
        drawn_by_hand |= switch
    for _, why, _ in unreadable(new, made, known):
        raise GenError('font %s at %d px: %s' % (name, height, why))
    return made
