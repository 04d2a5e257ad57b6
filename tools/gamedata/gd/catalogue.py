"""The catalogue of further games (plain UTF-8 tables under moregames/)."""
from .art_images import catalogue_icon
from .binio import encode_table
from .imageset import palette_png

GAMES = [('cubetower', 'http://www.example.com/games/cubetower',
          {'en': 'Cube Tower: stack the cubes as high as you can. <ANIM SRC=%ICON%>',
           'de': 'Würfelturm: Staple die Würfel so hoch du kannst. <ANIM SRC=%ICON%>'})]


def catalogue_files():
    out = {'moregames/moregames.txt': ''.join(g + '\n' for g, _, _ in GAMES).encode('utf-8'),
           'moregames/url.txt': encode_table([(g, u) for g, u, _ in GAMES], 2)}
    for lang in ('en', 'de'):
        out['moregames/desc/%s.txt' % lang] = encode_table([(g, d[lang]) for g, _, d in GAMES], 2)
    for g, _, _ in GAMES:
        out['moregames/%s.png' % g] = palette_png(catalogue_icon())
    return out


def catalogue_text():
    return ''.join(d[lang] for _, _, d in GAMES for lang in d)
