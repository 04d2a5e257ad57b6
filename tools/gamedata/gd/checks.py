"""Checks of the finished file set: everything parses back the way the
game's readers will read it."""
import io
import struct

from PIL import Image

from . import archive, art_images, art_menu, catalogue, draw, fonts, imageset, legibility, names, sounds, strings
from .binio import GenError, parse_table


def check_files(files, tables, chars):
    for lang, _ in strings.LANGUAGES:
        back = parse_table(files['res_%s.dat' % lang], 1)
        if back != tables[lang]:
            diff = sorted(k for k in set(back) | set(tables[lang]) if back.get(k) != tables[lang].get(k))
            raise GenError('res_%s.dat reads back differently at %s' % (lang, ', '.join(diff[:5])))
    langs = parse_table(files['lang.dat'], 1)
    for lang in langs['ID'].split(';'):
        if 'res_%s.dat' % lang not in files:
            raise GenError('lang.dat names %s without its string table' % lang)
    for folder, sizes in strings.RESOLUTIONS.items():
        for w, h in sizes:
            pack = parse_table(files['%dx%d.dat' % (w, h)], 0)
            if pack.get('PATH') != folder:
                raise GenError('%dx%d.dat does not point at %s' % (w, h, folder))
    if '240x320.dat' not in files:
        raise GenError('the default screen 240x320 has no resolution pack')
    for name in files:
        if '/' not in name or name.startswith(('snd/', 'moregames/')):
            continue
        folder = name.split('/', 1)[0]
        if folder not in strings.RESOLUTIONS:
            raise GenError('%s lies in no class folder' % name)
        # A class file at the root would shadow every class folder.
        if name.split('/', 1)[1] in files:
            raise GenError('%s also exists at the archive root' % name)
    if 'langid' in files:
        raise GenError('"langid" must not be shipped: its absence opens the language screen')
    check_content(files, tables, chars)


def check_archive(path, files):
    back = archive.read_zip(path)
    if back != files:
        raise GenError('%s does not hold exactly the files written' % path)


SET_SIZES = {'img/Menu': 44, 'img/Game': 133, 'img/HelpCubes': 10, 'img/avatar': 14, 'img/glows': 68,
             'img/map': 30, 'img/heroes': 11, 'img/obitel': 4}
# Animations whose point records the code looks up: {set: {anim: keys}}.
POINTS = {'img/Game': {105: [0], 106: [0], 107: [0, 1], 108: [0], 109: [0], 110: [0, 1]},
          'img/obitel': {0: [0], 1: [0, 1], 2: [0, 1, 2, 3, 4]}}
# Labels of the soft keys (menu animations 13 and 14, font "menu").
SOFT_KEYS = ['OK', 'BACK', 'YES', 'NO', 'NEW_GAME', 'DOWN', 'START', 'PLAY', 'SHOP', 'SKIP', 'NEXT', 'BUY',
             'CLOSE', 'SITE', 'CANCEL', 'EXIT']
# Animations that must run at least this many frames.
MIN_FRAMES = {'img/heroes': {0: 86}, 'img/avatar': {10: 289, 11: 201, 12: 51}}


def png_info(name, data):
    if data[:8] != b'\x89PNG\r\n\x1a\n' or data[12:16] != b'IHDR':
        raise GenError('%s is no PNG' % name)
    w, h = struct.unpack('>II', data[16:24])
    return w, h, data[24], data[25]


def check_palette_png(name, data):
    w, h, depth, kind = png_info(name, data)
    if kind != 3 or depth != 8 or b'tRNS' not in data:
        raise GenError('%s must be an 8-bit palette PNG with a transparent index' % name)
    return w, h


def image_size(name, data):
    if name.endswith('.png'):
        return check_palette_png(name, data)
    im = Image.open(io.BytesIO(data))
    if im.format != 'JPEG' or im.mode != 'RGB':
        raise GenError('%s must be a baseline RGB JPEG' % name)
    return im.size


def check_set(folder, name, files):
    rects, anims = imageset.parse_bin(files['%s/%s.bin' % (folder, name)])
    aw, ah = check_palette_png(name, files['%s/%s.png' % (folder, name)])
    if len(anims) != SET_SIZES[name]:
        raise GenError('%s/%s has %d animations, the game uses %d' % (folder, name, len(anims), SET_SIZES[name]))
    for i, (x, y, w, h) in enumerate(rects):
        if x < 0 or y < 0 or w < 1 or h < 1 or x + w > aw or y + h > ah:
            raise GenError('%s/%s: frame %d lies outside the atlas' % (folder, name, i))
    for a, (frames, points) in enumerate(anims):
        for f in frames:
            if isinstance(f, int):
                if f >= len(frames) or isinstance(frames[f], int):
                    raise GenError('%s/%s: animation %d aliases a missing frame' % (folder, name, a))
                continue
            if not f or any(i & 0x7FFF >= len(rects) for _, _, i, _ in f):
                raise GenError('%s/%s: animation %d has an empty or broken frame' % (folder, name, a))
        for key in POINTS.get(name, {}).get(a, []):
            row = points[0] if points else None
            if row is None or isinstance(row, int) or key not in [r[0] for r in row]:
                raise GenError('%s/%s: animation %d lacks point %d' % (folder, name, a, key))
        if len(frames) < MIN_FRAMES.get(name, {}).get(a, 1):
            raise GenError('%s/%s: animation %d is too short' % (folder, name, a))
    return rects, anims


def check_labels(folder, files, tables, sets):
    """Plain labels fit the pictures they are drawn on, in every language."""
    rects, anims = sets['img/Menu']
    for index in (13, 14):
        l, _, r, _ = imageset.bounds(rects, anims[index][0])
        room = r - l - 2 * draw.CLASSES[folder](3)
        for lang, table in tables.items():
            for key in SOFT_KEYS:
                if fonts.text_width(files, 'menu', table[key], folder) > room:
                    raise GenError('%s: the soft key %s ("%s", %s) is wider than its key' %
                                   (folder, key, table[key], lang))


def check_legible(folder, files, tables):
    """Every word of the string tables and the catalogue, set in every font,
    reads: letters whole, umlauts with two dots that no digit has; every
    character a name may hold has a glyph that reads (names.fault); and every
    capital with an accent above is its capital whole under an accent that
    lies above it (names.capital_fault); and every mark of a letter stands
    apart from the letter (names.mark_fault)."""
    texts = dict(tables)
    for lang, _ in strings.LANGUAGES:
        texts['moregames ' + lang] = parse_table(files['moregames/desc/%s.txt' % lang], 2)
    words = legibility.words(texts)
    name_chars = names.characters()
    for name, _, fill, _, _ in fonts.FONTS:
        strips, page = [], 0
        while '%s/%s_%d' % (folder, name, page) in files:
            _, glyphs = fonts.parse_metric(files['%s/%s_%d' % (folder, name, page)])
            strips.append((legibility.strip_picture(files['%s/%s_%d.png' % (folder, name, page)]), glyphs))
            page += 1
        masks = legibility.glyph_masks(strips, fill)
        fault = legibility.check_font(strips, fill, words, masks)
        if fault:
            raise GenError('%s/%s: %s' % (folder, name, fault))
        known = {ch: (mask, 0) for ch, mask in masks.items() if ch not in name_chars}
        made = {ch: (masks[ch], 0) for ch in name_chars if ch in masks}
        for _, why, _ in names.unreadable([ch for ch in name_chars if ch in made], made, known):
            raise GenError('%s/%s: %s' % (folder, name, why))
        for ch in sorted(masks):
            capital = names.accented_capital(ch)
            why = capital and names.capital_fault(ch, masks[ch], masks[capital]) or names.mark_fault(ch, masks)
            if why:
                raise GenError('%s/%s: %s' % (folder, name, why))


def check_map_numbers(sc):
    """Each level's number on the map reads as that level's."""
    for level in range(30):
        fault = art_menu.map_number_fault(sc, level, art_menu.map_number_place(sc, level)[2])
        if fault:
            raise GenError('%s/map.jpg: the number of level %d %s' % (sc.folder, level + 1, fault))


def check_font_pages(folder, name, files, chars):
    """A font's pages: numbered from 0 without gaps, of one height, the space
    first, each character of the texts (chars) and each a name may hold
    (names.characters()) present."""
    have, heights = set(), set()
    page = 0
    while '%s/%s_%d' % (folder, name, page) in files:
        _, glyphs = fonts.parse_metric(files['%s/%s_%d' % (folder, name, page)])
        w, h = check_palette_png(name, files['%s/%s_%d.png' % (folder, name, page)])
        if sum(a for _, a in glyphs) != w or len(glyphs) > 127:
            raise GenError('%s/%s_%d: advances do not cover the strip' % (folder, name, page))
        if any(len(c) != 1 for c, _ in glyphs):
            raise GenError('%s/%s_%d: a glyph holds more than one character' % (folder, name, page))
        if page == 0 and glyphs[0][0] != ' ':
            raise GenError('%s/%s_0: the first glyph must be the space' % (folder, name))
        have |= {c for c, _ in glyphs}
        heights.add(h)
        page += 1
    if page == 0 or len(heights) != 1:
        raise GenError('%s/%s: no pages, or pages of different heights' % (folder, name))
    missing = sorted(set(chars) - have - {' '})
    if missing:
        raise GenError('%s/%s lacks glyphs for %s' % (folder, name, ''.join(missing)))
    missing = [c for c in names.characters() if c not in have]
    if missing:
        raise GenError('%s/%s lacks glyphs for characters of names: %s' %
                       (folder, name, ' '.join('U+%04X' % ord(c) for c in missing)))


def check_class(folder, files, chars, tables):
    sc = draw.CLASSES[folder]
    sets = {name: check_set(folder, name, files) for name in SET_SIZES}
    check_labels(folder, files, tables, sets)
    rects, anims = sets['img/HelpCubes']
    l, t, r, b = imageset.bounds(rects, anims[6][0])
    if (r - l, b - t) != (sc.cell, sc.cell):
        raise GenError('%s: the stone cube is %dx%d, the board cell %d' % (folder, r - l, b - t, sc.cell))
    grects, ganims = sets['img/Game']
    for a in list(range(9, 81)) + list(range(81, 101)):
        l, t, r, b = imageset.bounds(grects, ganims[a][0])
        if (r - l, b - t) != (sc.cell, sc.cell):
            raise GenError('%s: img/Game animation %d is not one board cell' % (folder, a))
    for name, _, _, _, _ in fonts.FONTS:
        check_font_pages(folder, name, files, chars)
    check_legible(folder, files, tables)
    check_marked_font(folder, files)
    screens = strings.RESOLUTIONS[folder]
    sw, sh = max(w for w, _ in screens), max(h for _, h in screens)
    for name in ['img/back%d.jpg' % i for i in range(5)] + ['img/splash.jpg']:
        w, h = image_size(name, files['%s/%s' % (folder, name)])
        if name.startswith('img/back') and (w < sw or h < sh):
            raise GenError('%s/%s is smaller than the screen %dx%d' % (folder, name, sw, sh))
    check_map_numbers(sc)
    w, h = image_size('map.jpg', files['%s/map.jpg' % folder])
    if w <= sw or h <= sh:
        raise GenError('%s/map.jpg must be larger than the screen' % folder)
    for name in ['img/quorvane.png', 'img/developer.png', 'logo.png', 'select_left.png', 'lang_en.png',
                 'lang_de.png', 'img/input_top.png', 'img/input_midd.png', 'img/input_bot.png']:
        check_palette_png(name, files['%s/%s' % (folder, name)])


def check_catalogue_colours():
    """The catalogue's letters read on the focused row's highlight, and their
    outline on the menu background behind the other rows."""
    _, _, fill, outline, _ = next(f for f in fonts.FONTS if f[0] == catalogue.FONT_NAME)
    pairs = [('letters', fill, 'the highlight', catalogue.HIGHLIGHT)]
    pairs += [('outline', outline, 'the menu background', sky) for sky in art_images.MENU_SKY]
    for what, colour, where, behind in pairs:
        ratio = legibility.contrast(colour, behind)
        if ratio < 4.5:
            raise GenError('the catalogue\'s %s have a contrast of %.1f:1 on %s, under 4.5:1' % (what, ratio, where))


# The font of the rows that stand out (the current profile's among the
# profiles, the first choice of the main menu and of the modes), and that of
# the others.
MARKED_ROW_FONT, ROW_FONT = 'menu_sel', 'menu'
# How many times the other rows' weight the marked rows' letters have on the
# rows' background, the least seen at a glance.
MARKED_WEIGHT = 1.5


def font_weight(folder, files, name, behind):
    """The weight of a font's glyphs on a background: their pixels that
    stand off it, over all its pages."""
    weight, page = 0, 0
    while '%s/%s_%d.png' % (folder, name, page) in files:
        weight += legibility.visible_ink(legibility.strip_picture(files['%s/%s_%d.png' % (folder, name, page)]), behind)
        page += 1
    return weight


def check_marked_font(folder, files):
    """The rows in the marked font stand out as an emphasis, never as the
    focus: on the rows' own background their letters weigh clearly more
    than the other rows' (a hue alone is not seen at a glance on letters
    this small), none of their colours is of the focus bar's family (a
    strong colour of its hue reads as a second focus), and they read on the
    focus bar at least as well as the other rows' when the focus comes to
    them."""
    colours = {name: (fill, outline) for name, _, fill, outline, _ in fonts.FONTS}
    marked, rows, bar = colours[MARKED_ROW_FONT], colours[ROW_FONT], art_menu.FOCUS_ROW
    ratio = font_weight(folder, files, MARKED_ROW_FONT, art_menu.ROW) / \
        max(1, font_weight(folder, files, ROW_FONT, art_menu.ROW))
    if ratio < MARKED_WEIGHT:
        raise GenError('%s: the font %s weighs %.2f times the rows\' font %s on the rows, under the %.1f seen at a '
                       'glance' % (folder, MARKED_ROW_FONT, ratio, ROW_FONT, MARKED_WEIGHT))
    if any(colour and legibility.of_family(colour, bar, plain) for colour, plain in zip(marked, rows)):
        raise GenError('the font %s is of the focus bar\'s colours: it reads as a second focus' % MARKED_ROW_FONT)
    marked_contrast, rows_contrast = legibility.contrast(marked[0], bar), legibility.contrast(rows[0], bar)
    if marked_contrast < rows_contrast:
        raise GenError('the font %s has a contrast of %.2f:1 on the focus bar, under the %.2f:1 of the rows\' font %s' %
                       (MARKED_ROW_FONT, marked_contrast, rows_contrast, ROW_FONT))


def check_content(files, tables, chars):
    for name in sounds.EFFECTS:
        sounds.check_sound(name + '.wav', files['snd/%s.wav' % name])
    for name in sounds.MUSIC:
        sounds.check_sound(name + '.mod', files['snd/%s.mod' % name])
    total = sum(strings.level_counts(tables['en']))
    for n in range(total):
        if len(files.get('%d.bin' % n, b'')) != 804:
            raise GenError('level file %d.bin missing or of the wrong size' % n)
    if '%d.bin' % total in files:
        raise GenError('more level files than the counts name')
    games = files['moregames/moregames.txt'].decode('utf-8').split('\n')
    if games[-1] == '':
        games.pop()
    if not games or any(not g or g == 'Varno' for g in games):
        raise GenError('the catalogue needs entries, none empty or named Varno')
    for folder in strings.RESOLUTIONS:
        icon = '%s/moregames/%s.png' % (folder, games[0])
        if any(n.startswith(folder + '/') for n in files):
            if icon not in files:
                raise GenError('%s is missing: the first entry of the catalogue needs its picture' % icon)
            check_palette_png(icon, files[icon])
    check_catalogue_colours()
    for lang, _ in strings.LANGUAGES:
        desc = parse_table(files['moregames/desc/%s.txt' % lang], 2)
        if set(desc) != set(games):
            raise GenError('moregames/desc/%s.txt does not describe every entry' % lang)
    for folder in strings.RESOLUTIONS:
        if any(n.startswith(folder + '/') for n in files):
            check_class(folder, files, chars, tables)
