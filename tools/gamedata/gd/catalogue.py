"""The catalogue of further games (plain UTF-8 tables under moregames/)."""
from .art_images import catalogue_icon
from .binio import encode_table
from .imageset import palette_png

# (id, address or None, descriptions, icon hue). An entry without an address
# can be chosen but opens nothing.
GAMES = [('cubetower', 'http://www.example.com/games/cubetower',
          {'en': 'Cube Tower: stack the cubes as high as you can. <ANIM SRC=%ICON%>',
           'de': 'Würfelturm: Staple die Würfel so hoch du kannst. <ANIM SRC=%ICON%>'}, 2),
         ('cuberiver', None,
          {'en': '<ANIM SRC=%ICON%> Cube River: steer the cubes down the stream, coming soon.',
           'de': '<ANIM SRC=%ICON%> Würfelfluss: Lenke die Würfel den Strom hinab, bald erhältlich.'}, 0)]


def catalogue_files():
    out = {'moregames/moregames.txt': ''.join(g + '\n' for g, _, _, _ in GAMES).encode('utf-8'),
           'moregames/url.txt': encode_table([(g, u) for g, u, _, _ in GAMES if u], 2)}
    for lang in ('en', 'de'):
        out['moregames/desc/%s.txt' % lang] = encode_table([(g, d[lang]) for g, _, d, _ in GAMES], 2)
    for g, _, _, hue in GAMES:
        out['moregames/%s.png' % g] = palette_png(catalogue_icon(hue=hue))
    return out


def catalogue_text():
    return ''.join(d[lang] for _, _, d, _ in GAMES for lang in d)
