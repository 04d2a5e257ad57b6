"""Checks of the finished file set: everything parses back the way the
game's readers will read it."""
from . import archive, strings
from .binio import GenError, parse_table


def check_files(files, tables):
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


def check_archive(path, files):
    back = archive.read_zip(path)
    if back != files:
        raise GenError('%s does not hold exactly the files written' % path)
