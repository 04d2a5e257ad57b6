"""The catalogue of further games (plain UTF-8 tables under moregames/)."""
from .art_images import catalogue_icon
from .binio import encode_table
from .imageset import palette_png

# (id, address or None, descriptions, icon picture and hue). An entry without
# an address can be chosen but opens nothing. The rows are set in the font
# "%FONT_MENU_BLACK%": dark letters that read on the light highlight of the
# focused row, with a light outline that reads on the dark background.
GAMES = [('cubetower', 'http://www.example.com/games/cubetower',
          {'en': 'Cube Tower: stack the cubes as high as you can. <ANIM SRC=%ICON%>',
           'de': 'Würfelturm: Staple die Würfel so hoch du kannst. <ANIM SRC=%ICON%>'}, ('tower', 2)),
         ('cuberiver', None,
          {'en': '<ANIM SRC=%ICON%> Cube River: steer the cubes down the stream, coming soon.',
           'de': '<ANIM SRC=%ICON%> Würfelfluss: Lenke die Würfel den Strom hinab, bald erhältlich.'}, ('river', 0))]
FONT = '<FONT FACE=%FONT_MENU_BLACK%>'
FONT_NAME = 'menu_black'
# The focused row's highlight, a colour the game fixes.
HIGHLIGHT = (0xE6, 0xD2, 0xA5)


def catalogue_files():
    """The lists and descriptions, at the archive root."""
    out = {'moregames/moregames.txt': ''.join(g + '\n' for g, _, _, _ in GAMES).encode('utf-8'),
           'moregames/url.txt': encode_table([(g, u) for g, u, _, _ in GAMES if u], 2)}
    for lang in ('en', 'de'):
        out['moregames/desc/%s.txt' % lang] = encode_table([(g, FONT + d[lang]) for g, _, d, _ in GAMES], 2)
    return out


def catalogue_icons(sc):
    """The pictures, in a class folder: each class has them at its size."""
    return {'moregames/%s.png' % g: palette_png(catalogue_icon(sc, *icon)) for g, _, _, icon in GAMES}


def catalogue_text():
    return ''.join(d[lang] for _, _, d, _ in GAMES for lang in d)
