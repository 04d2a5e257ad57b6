"""The generator's own checks refuse broken sources with a message that names
what is wrong, and its binary writers read back what they wrote."""
import copy
import os
import struct
import sys
import unittest
from unittest import mock

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'gamedata'))

from gd import art_menu, checks, draw, fonts, imageset, legibility, levels, names, strings  # noqa: E402
from gd.binio import GenError, decode_mutf8, mutf8, parse_table, encode_table  # noqa: E402

TEXT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'gamedata', 'text')


class StringTableChecks(unittest.TestCase):
    def setUp(self):
        self.tables = strings.load_languages(TEXT)

    def test_shipped_tables_pass(self):
        strings.check_tables(self.tables)

    def test_broken_tables_are_refused_by_name(self):
        cases = [
            ('a key missing from one language', lambda t: t['de'].pop('BUY'), 'BUY'),
            ('a required key missing everywhere', lambda t: [x.pop('COUNT_LEVELS_ANLIM') for x in t.values()],
             'COUNT_LEVELS_ANLIM'),
            ('"<" without ">"', lambda t: t['en'].__setitem__('HELP_STR1', 'a <BR'), 'HELP_STR1'),
            ('an unknown tag', lambda t: t['en'].__setitem__('END_GAME', '<B>x</B>'), 'END_GAME'),
            ('a tag in a plain text', lambda t: t['de'].__setitem__('NO_FIRE', 'x<BR>'), 'NO_FIRE'),
            ('record 11 without 12',
             lambda t: [x.__setitem__('HEROES_DIALOG_COUNT', '12') for x in t.values()], '11'),
            ('an unknown dialog person',
             lambda t: [x.__setitem__('HEROES_DIALOG3_PERSON2', 'NOBODY') for x in t.values()], 'NOBODY'),
            ('a missing dialog page', lambda t: t['de'].pop('DIALOG12_2'), 'DIALOG12_2'),
            ('the key colour inside a beam palette',
             lambda t: [x.__setitem__('PAL_COLORS2', '16711935;1;2;16711935;4;5;6;7') for x in t.values()],
             'PAL_COLORS2'),
            ('more progress levels than map markers',
             lambda t: [x.__setitem__('COUNT_LEVELS_PROGRESS', '31') for x in t.values()], '31'),
        ]
        for what, spoil, named in cases:
            with self.subTest(what):
                tables = copy.deepcopy(self.tables)
                spoil(tables)
                with self.assertRaises(GenError) as caught:
                    strings.check_tables(tables)
                self.assertIn(named, str(caught.exception))

    def test_values_that_would_read_as_includes_are_refused(self):
        with self.assertRaises(GenError):
            encode_table([('HELP', '#include x.txt')], 1)
        with self.assertRaises(GenError):
            encode_table([('A=B', 'x')], 1)


class Encodings(unittest.TestCase):
    def test_modified_utf8(self):
        for text, encoded in [('OK', b'OK'), ('\0', b'\xc0\x80'), ('ß', b'\xc3\x9f'), ('€', b'\xe2\x82\xac'),
                              ('\U0001F600', b'\xed\xa0\xbd\xed\xb8\x80')]:
            with self.subTest(text=text):
                self.assertEqual(encoded, mutf8(text))
                self.assertEqual(text, decode_mutf8(encoded))

    def test_tables_read_back_in_each_encoding(self):
        entries = [('OK', 'OK'), ('LEVEL COMPLETE', 'Level geschafft!'), ('X', 'a=b')]
        self.assertEqual(b'\x00\x05OK=OK', encode_table(entries[:1], 1))
        for enc in (1, 2):
            self.assertEqual(dict(entries), parse_table(encode_table(entries, enc), enc))
        self.assertEqual({'HELP': 'line\nbreak'}, parse_table(encode_table([('HELP', 'line\nbreak')], 1), 1))
        with self.assertRaises(GenError):
            encode_table([('HELP', 'line\nbreak')], 0)


def board(cells, goal=4, time=-1, a=0, b=0, weights=(10, 0, 0, 0, 0)):
    full = [-1] * 192
    for i, t in cells.items():
        full[i] = t
    return struct.pack('>201i', *(full + list(weights) + [time, goal, a, b]))


class LevelRules(unittest.TestCase):
    PLAN = {'line': 1, 'mode': 'progress'}

    def test_good_minimal_board(self):
        levels.check_level(0, board({63: 0, 62: 1, 55: 2}), self.PLAN)

    def test_rule_breaks_are_refused(self):
        stars = {63: 6, 61: 7, 59: 8, 45: 9, 43: 10, 27: 11}
        cases = [
            ('a floating cube', board({63: 0, 63 + 128: 1}), 'floats'),
            ('a pre-formed chain', board({63: 0, 62: 0, 55: 0}), 'chain'),
            ('a chain through layers', board({63: 0, 127: 0, 62: 0}), 'chain'),
            ('a blocked launcher edge', board({63: 0, 3: 1}), 'launcher'),
            ('no coloured cube', board({63: 24}, goal=3), 'coloured'),
            ('an invalid cell code', board({63: 30}), 'holds 30'),
            ('an absent goal colour', board({63: 0, 62: 1}, goal=1, a=-1, b=4), 'colour 5'),
            ('a stone on a board to clear', board({63: 0, 62: 24}, goal=4), 'stone'),
            ('an even duel', board(dict(list(stars.items())[:4]) | {54: 1}, goal=6, time=20), 'odd'),
            ('an endless level with a timer', board({63: 0}, goal=5, time=60), 'time'),
            ('a short file', board({63: 0})[:800], 'bytes'),
        ]
        for what, data, named in cases:
            with self.subTest(what):
                with self.assertRaises(GenError) as caught:
                    levels.check_level(7, data, self.PLAN)
                self.assertIn(named, str(caught.exception))

    def test_the_cheapest_shop_item_is_within_reach_of_the_first_levels(self):
        prices = {'OBITEL_PRICE%d' % i: '50' for i in range(1, 6)}
        files = {'%d.bin' % n: board({63: 12, 62: 13, 55: 1}) for n in range(levels.FIRST_PURCHASE_LEVELS)}
        with self.assertRaises(GenError) as caught:
            levels.check_economy(files, prices)
        self.assertIn('6 money cubes', str(caught.exception))
        levels.check_economy(files, dict(prices, OBITEL_PRICE4='6'))

    def test_two_player_boards_must_mirror(self):
        with self.assertRaises(GenError):
            levels.check_level(95, board({63: 0, 62: 1}), {'line': 1, 'mode': 'hot_seat'})
        levels.check_level(95, board({63: 0, 62: 1, 55: 1}), {'line': 1, 'mode': 'hot_seat'})


class ImageSets(unittest.TestCase):
    def test_round_trip_with_aliases_and_points(self):
        s = imageset.ImageSet('t')
        a = imageset.Image.new('RGBA', (4, 3), (255, 0, 0, 255))
        b = imageset.Image.new('RGBA', (2, 5), (0, 0, 255, 255))
        s.add([[(0, 0, s.picture(a), False), (4, 1, s.picture(b), True)], 0, [(1, 1, s.picture(a), False)]],
              [[(0, 1, 2, 3, 4)], 0, []])
        s.single(a)
        data, png = s.build()
        rects, anims = imageset.parse_bin(data)
        self.assertEqual(2, len(rects), 'equal pictures share one rectangle')
        frames, points = anims[0]
        self.assertEqual(0, frames[1])
        self.assertEqual(0x8000, frames[0][1][2] & 0x8000)
        self.assertEqual([(0, 1, 2, 3, 4)], points[0])
        self.assertEqual((0, 0, 6, 6), imageset.bounds(rects, frames))
        self.assertEqual(3, png[25], 'palette PNG')

    def test_alias_of_an_alias_is_refused(self):
        s = imageset.ImageSet('t')
        s.add([[(0, 0, s.picture(imageset.Image.new('RGBA', (1, 1))), False)], 0, 1])
        with self.assertRaises(GenError):
            s.build()


class MapNumbers(unittest.TestCase):
    def test_every_number_reads_as_its_levels_at_every_size(self):
        for name, sc in draw.CLASSES.items():
            with self.subTest(name):
                checks.check_map_numbers(sc)

    def test_numbers_that_would_be_misread_are_named(self):
        sc = draw.CLASSES['s']
        x, y = art_menu.marker_centre(sc, 0)
        x10, y10 = art_menu.marker_centre(sc, 9)
        x12, _ = art_menu.marker_centre(sc, 11)
        cases = [
            ('beside the marker, under its glow', 0, (x + 8, y - 3, x + 12, y + 3), 'glow'),
            ("on the next island over", 9, (x12 - 2, y10 - 3, x12 + 2, y10 + 3), 'island of level 12'),
            ('past the edge', 0, (-3, y - 3, 2, y + 3), 'picture'),
        ]
        for what, level, box, named in cases:
            with self.subTest(what):
                self.assertIn(named, art_menu.map_number_fault(sc, level, box) or 'reads')


class MarkedRows(unittest.TestCase):
    @staticmethod
    def rendered(folder, marked_fonts):
        """The files of the two row fonts of a class, drawn from the fonts given."""
        rows = [f for f in marked_fonts if f[0] in (checks.MARKED_ROW_FONT, checks.ROW_FONT)]
        with mock.patch.object(fonts, 'FONTS', rows):
            drawn = fonts.fonts(draw.CLASSES[folder], 'ABCDEFGHIJKLMNOPQRSTUVWXYZ')
        return {'%s/%s' % (folder, name): data for name, data in drawn.items()}

    def test_the_marked_rows_stand_out_as_an_emphasis_not_as_a_focus(self):
        for folder in strings.RESOLUTIONS:
            with self.subTest(folder):
                checks.check_marked_font(folder, self.rendered(folder, fonts.FONTS))
        navy, sky = (17, 34, 68), (51, 153, 255)
        cases = [
            ('an ice blue as light as the rows', (180, 255, 255), navy, 'at a glance'),
            ('a white beside the cream', (255, 255, 255), navy, 'at a glance'),
            ('a gold beside the orange bar', (255, 204, 0), sky, 'second focus'),
            ('an outline of the bar\'s gold', (255, 255, 255), (255, 170, 0), 'second focus'),
            ('a blue that darkens on the bar', (102, 204, 255), sky, 'contrast'),
        ]
        for what, fill, outline, named in cases:
            for folder in strings.RESOLUTIONS:
                with self.subTest(what, folder=folder):
                    marked = [(name, h) + ((fill, outline) if name == checks.MARKED_ROW_FONT else (f, o)) + (bold,)
                              for name, h, f, o, bold in fonts.FONTS]
                    with mock.patch.object(fonts, 'FONTS', marked):
                        with self.assertRaises(GenError) as caught:
                            checks.check_marked_font(folder, self.rendered(folder, marked))
                    self.assertIn(checks.MARKED_ROW_FONT, str(caught.exception))
                    self.assertIn(named, str(caught.exception))


def glyph(*rows):
    """A glyph mask drawn as rows of '#' and '.'."""
    return frozenset((x, y) for y, row in enumerate(rows) for x, c in enumerate(row) if c == '#')


def strips_of(files, name):
    strips, page = [], 0
    while '%s_%d' % (name, page) in files:
        strips.append((legibility.strip_picture(files['%s_%d.png' % (name, page)]),
                       fonts.parse_metric(files['%s_%d' % (name, page)])[1]))
        page += 1
    return strips


class Legibility(unittest.TestCase):
    BASES = {'u': glyph('....', '....', '....', '#..#', '#..#', '#..#', '####'),
             '0': glyph('....', '....', '.##.', '#..#', '#..#', '#..#', '.##.'),
             '=': glyph('....', '....', '####', '....', '####', '....', '....')}

    def fault(self, ch, mask):
        return legibility.fault(ch, dict(self.BASES, **{ch: mask}))

    def test_unreadable_glyphs_are_named(self):
        cases = [
            ('dots merged into a bar', 'ü', glyph('.##.', '....', '....', '#..#', '#..#', '#..#', '####'), 'parts'),
            ('dots touching the letter', 'ü', glyph('....', '....', '#..#', '#..#', '#..#', '#..#', '####'), 'parts'),
            ('dots without a blank row', 'ü', glyph('.......', '..#.#..', '#.....#', '#.....#', '#######'),
             'blank row'),
            ('a digit with two dots', 'ü', glyph('#..#', '....', '.##.', '#..#', '#..#', '#..#', '.##.'), "'0'"),
            ('a z without its diagonal', 'z', self.BASES['='], 'parts'),
            ('a colon whose dots run together', ':', glyph('.', '.', '#', '#', '#', '#', '.'), 'parts'),
            ('an angle bracket in pieces that reads as a colon', '<', glyph('...#', '##..', '##..', '...#'),
             'parts'),
            ('a round bracket as a bare bar', '(', glyph('#', '#', '#', '#', '#'), 'bow'),
            ('a round bracket with a bump, its ends straight', ')', glyph('#.', '#.', '##', '#.', '#.'), 'bow'),
            ('a slash as a bar with a step', '/', glyph('.#', '.#', '.#', '#.', '#.'), 'steep'),
            ('a backslash that leans the wrong way', '\\', glyph('..#', '.#.', '#..'), 'lean'),
            ('a plus without its bar', '+', glyph('.#.', '.#.', '.#.'), 'cross'),
            ('a hyphen standing up', '-', glyph('#', '#'), 'wider'),
            ('a mark drawn as a letter', ',', self.BASES['u'], "'u'"),
        ]
        for what, ch, mask, named in cases:
            with self.subTest(what):
                self.assertIn(named, self.fault(ch, mask) or 'legible')

    def test_readable_glyphs_pass(self):
        self.assertIsNone(self.fault('ü', glyph('#..#', '....', '....', '#..#', '#..#', '#..#', '####')))
        self.assertIsNone(self.fault('z', glyph('....', '....', '####', '..#.', '.#..', '####', '....')))
        for ch, mask in [('(', glyph('.#', '#.', '#.', '.#')), (')', glyph('#.', '.#', '.#', '#.')),
                         ('/', glyph('..#', '..#', '.#.', '#..', '#..')), ('+', glyph('.#.', '###', '.#.')),
                         ('-', glyph('###'))]:
            with self.subTest(ch):
                self.assertIsNone(self.fault(ch, mask))
        # A sans face's capital I and small l may be one bar.
        bar = glyph('#', '#', '#', '#')
        self.assertIsNone(legibility.fault('l', {'I': bar, 'l': bar}))

    def test_the_smallest_fonts_are_repaired_until_every_word_reads(self):
        """... and hold every character of names readably, the glyphs of the
        texts' characters as they are without them."""
        tables = strings.load_languages(TEXT)
        chars = fonts.charset(strings.all_characters(tables))
        words = legibility.words(tables)
        for name, height, fill, outline, bold in fonts.FONTS:
            with self.subTest(name):
                h = int(round(height * 0.8))
                strips = strips_of(fonts.render(name, h, fill, outline, bold, chars), name)
                self.assertIsNone(legibility.check_font(strips, fill, words))
                texts_only = legibility.glyph_masks(strips, fill)
                masks = legibility.glyph_masks(
                    strips_of(fonts.render(name, h, fill, outline, bold, chars, names.characters()), name), fill)
                self.assertEqual(texts_only, {ch: masks[ch] for ch in texts_only})
                self.assertEqual([], [ch for ch in names.characters() if ch not in masks])
                made = {ch: (masks[ch], 0) for ch in names.characters()}
                known = {ch: (mask, 0) for ch, mask in texts_only.items()}
                self.assertEqual([], list(names.unreadable(names.characters(), made, known)))
                self.assertEqual([], [why for ch in masks if (why := names.mark_fault(ch, masks))])
                capitals = [(ch, names.accented_capital(ch)) for ch in masks if names.accented_capital(ch)]
                self.assertIn('\u00c4', dict(capitals))
                self.assertEqual([], [why for ch, capital in capitals
                                      if (why := names.capital_fault(ch, masks[ch], masks[capital]))])



class Marks(unittest.TestCase):
    # The menu font's capitals at 176x208, and its Å, Ł and Ø with their
    # marks run into the letter ("ASA", "tukasz", "σrjan") and apart.
    A = glyph('.......', '.......', '...##..', '...###.', '..####.', '..##.#.', '..#####', '.##..##')
    L = glyph('.....', '.....', '.#...', '.#...', '.#...', '.#...', '.#...', '.####')
    O = glyph('.......', '.......', '...###.', '..##.##', '.##...#', '.##...#', '..##.##', '...###.')
    u = glyph('....', '....', '....', '....', '#..#', '#..#', '####')
    t = glyph('.#.', '###', '.#.', '.#.', '.##', '...', '...')
    l = glyph('#', '#', '#', '#', '#')

    def fault(self, ch, mask, letter, base):
        return names.mark_fault(ch, {ch: mask, letter: base})

    def test_marks_that_do_not_stand_apart_are_named(self):
        cases = [
            ('a ring run into the apex', '\u00c5', glyph('...##..', '...##..', '...##..', '...###.', '..####.',
                                                         '..##.#.', '..#####', '.##..##'), 'A', self.A, 'blot'),
            ('a ring touching the apex, without a hole', '\u00c5',
             glyph('...#..', '...##.', '...##.', '..###.', '..#.##', '..####', '.##..#'), 'A',
             glyph('......', '......', '...##.', '..###.', '..#.##', '..####', '.##..#'), 'no hole'),
            ('a bar that lies level', '\u0141', glyph('......', '......', '..#...', '..###.', '..##..', '.##...',
                                                       '..#...', '..####'), 'L', self.L, 'level'),
            ('a bar one pixel past the stem on either side', '\u0141',
             glyph('......', '......', '..#...', '..##..', '..#...', '.##...', '..#...', '..####'), 'L', self.L,
             'hardly reaches'),
            ('a stroke inside the bowl', '\u00d8', glyph('.......', '.......', '...####', '..##.##', '.##.###',
                                                          '.###..#', '..##.##', '.#####.'), 'O', self.O,
             'barely shows'),
            ('a ring without a hole, with room for one', '\u016f',
             glyph('.##.', '.##.', '....', '....', '#..#', '#..#', '####'), 'u', self.u, 'no hole'),
            ('a tilde flattened into a bar', '\u0169', glyph('.##.', '....', '....', '....', '#..#', '#..#', '####'),
             'u', self.u, 'flattened'),
            ('an accent touching the letter, with room for a blank row', '\u00fa',
             glyph('....', '....', '..#.', '.#..', '#..#', '#..#', '####'), 'u', self.u, 'room for a blank row'),
            ('a cedilla that lengthens the stem', '\u0163', glyph('.#.', '###', '.#.', '.#.', '.##', '.#.', '.#.'),
             't', self.t, 'lengthens'),
            ('a middle dot touching the stem', '\u0140', glyph('#.', '#.', '##', '#.', '#.'), 'l', self.l, 'touches'),
            ('a bar on top of the stroke', '\u0111', glyph('..###', '...#.', '.###.', '#..#.', '.###.'), 'd',
             glyph('...#', '...#', '.###', '#..#', '.###'), 'does not cross'),
        ]
        for what, ch, mask, letter, base, named in cases:
            with self.subTest(what):
                self.assertIn(named, self.fault(ch, mask, letter, base) or 'stands apart')

    def test_marks_that_stand_apart_pass(self):
        cases = [
            ('a ring on the apex, its hole showing', '\u00c5',
             glyph('..###..', '..#.#..', '...##..', '...###.', '..####.', '..##.#.', '..#####', '.##..##'), 'A',
             self.A),
            ('a bar slanting through the stem', '\u0141',
             glyph('......', '......', '..#.#.', '..##..', '..#...', '.##...', '..#...', '..####'), 'L', self.L),
            ('a stroke out of both corners', '\u00d8',
             glyph('.........', '........#', '....####.', '...##.##.', '..##.#.#.', '..###..#.', '...##.##.',
                   '..#.###..', '.#.......'), 'O', self.O),
            ('an accent touching a capital in a line with no row to spare', '\u00c1',
             glyph('....#..', '...#...', '...##..', '...###.', '..####.', '..##.#.', '..#####', '.##..##'), 'A',
             self.A),
            ('a hooked cedilla', '\u0163', glyph('.#.', '###', '.#.', '.#.', '.##', '.#.', '#..'), 't', self.t),
            ('a middle dot a column apart', '\u0140', glyph('#..', '#..', '#.#', '#..', '#..'), 'l', self.l),
        ]
        for what, ch, mask, letter, base in cases:
            with self.subTest(what):
                self.assertIsNone(self.fault(ch, mask, letter, base))


class NameGlyphs(unittest.TestCase):
    def test_unreadable_name_glyphs_are_named(self):
        e = glyph('.##.', '#..#', '####', '#...', '.###')
        known = {'e': e, 'H': glyph('#..#', '#..#', '####', '#..#', '#..#')}
        cases = [
            ('a letter without ink', '\u00e9', frozenset(), 'no ink'),
            ('a no-break space with ink', '\u00a0', glyph('#'), 'has ink'),
            ('an accent the font lost', '\u00e9', e, "drawn as 'e'"),
            ('a diaeresis as one blot', '\u00eb', glyph('.##.', '....', '.##.', '#..#', '####', '#...', '.###'),
             'two dots'),
            ('the replacement mark drawn as a letter', '\ufffd', known['H'], "drawn as 'H'"),
        ]
        for what, ch, mask, named in cases:
            with self.subTest(what):
                self.assertIn(named, names.fault(ch, mask, {m: c for c, m in known.items()}) or 'readable')
        # A sans face's I and l, also under one accent, and the eth and D with stroke may be one shape.
        bar = glyph('#', '#', '#')
        for a, b in [('I', 'l'), ('\u00cd', '\u013a'), ('\u00d0', '\u0110')]:
            self.assertIsNone(names.fault(b, bar, {bar: a}), (a, b))
        self.assertIsNone(names.fault('\u00eb', glyph('#.#', '...', '###'), {}))

    def test_an_accented_capital_is_its_capital_whole_under_its_accent(self):
        capital = glyph('....', '....', '####', '#...', '###.', '#...', '####')
        cases = [
            ('accent above, a blank row between', glyph('.#..', '....', '####', '#...', '###.', '#...', '####'),
             None),
            ('accent touching the capital', glyph('..#.', '.#..', '####', '#...', '###.', '#...', '####'), None),
            ('accent inside the capital\'s height', glyph('....', '..#.', '.#..', '####', '#...', '###.', '####'),
             'not its capital'),
            ('capital cut to the small letters\' height',
             glyph('.#..', '....', '....', '####', '###.', '#...', '####'), 'not its capital'),
            ('no accent', capital, 'no accent'),
        ]
        for what, mask, named in cases:
            with self.subTest(what):
                why = names.capital_fault('\u00c9', mask, capital)
                if named:
                    self.assertIn(named, why or 'reads')
                else:
                    self.assertIsNone(why)

    def test_a_capital_with_no_room_above_keeps_its_height_under_a_touching_accent(self):
        capital = (glyph('.', '####', '#...', '###.', '#...', '####'), 4)

        def squeeze(pixels, rows):
            return fonts._squeezed(pixels, rows)
        # One row over the capital and the outline's: room for the acute's two rows, none for a blank row.
        made, _ = next(names.accents(capital, '\u0301', 8, 10, squeeze, above=1))
        self.assertIsNone(names.capital_fault('\u00c9', made, capital[0]))
        self.assertEqual(-1, min(y for _, y in made))
        # Without the outline's row the capital would lose a row, and the check names it.
        made, _ = next(names.accents(capital, '\u0301', 8, 10, squeeze, above=0))
        self.assertIn('not its capital', names.capital_fault('\u00c9', made, capital[0]))

    def test_a_font_without_a_glyph_of_names_is_refused(self):
        chars = fonts.charset('abc')
        name, height, fill, outline, bold = fonts.FONTS[0]
        lacking = [ch for ch in names.characters() if ch != '\u0141']
        files = {'s/' + f: data for f, data in fonts.render(name, height, fill, outline, bold, chars, lacking).items()}
        with self.assertRaises(GenError) as caught:
            checks.check_font_pages('s', name, files, chars)
        self.assertIn('U+0141', str(caught.exception))


if __name__ == '__main__':
    unittest.main()
