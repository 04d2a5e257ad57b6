#!/usr/bin/python3
"""Writes the default game data archive "game.dat" from the sources beside
this script. The same sources give the same bytes.

    gen.py --out build/game.dat [--7z build/game.7z] [--sheet build/sheet.png]
    gen.py --icons build/icons --icon-name NAME   (the desktop icons alone)
    gen.py --icon-source build/WindowIcon.cpp     (the window's icon as C++)
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from gd import (archive, art_game, art_images, art_menu, catalogue, checks, draw, fonts, icons, levels,
                sheet, sounds, strings)  # noqa: E402
from gd.binio import GenError  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

OPTIONS = {'NO_MORE_GAMES': '0', 'APP_EXIT_BUTTON': '0', 'NO_ABOUT_URL': '0'}


def build(classes):
    tables = strings.load_languages(os.path.join(HERE, 'text'))
    strings.check_tables(tables)
    files = strings.table_files(tables, OPTIONS)
    files.update(catalogue.catalogue_files())
    files.update(sounds.sound_files())
    files.update(levels.level_files(os.path.join(HERE, 'levels.txt'), strings.level_counts(tables['en'])))
    levels.check_economy(files, tables['en'])
    chars = strings.all_characters(tables) | set(catalogue.catalogue_text().upper())
    for name in classes:
        sc = draw.CLASSES[name]
        font_files = fonts.fonts(sc, chars)
        for file, data in font_files.items():
            files['%s/%s' % (name, file)] = data
        sets = [art_game.game(sc, font_files), art_game.helpcubes(sc), art_menu.menu(sc), art_menu.avatar(sc),
                art_menu.glows(sc), art_menu.map_set(sc), art_menu.heroes(sc), art_menu.obitel(sc)]
        for s in sets:
            data, png = s.build()
            files['%s/%s.bin' % (name, s.name)] = data
            files['%s/%s.png' % (name, s.name)] = png
        for file, data in art_images.class_images(sc, font_files, tables).items():
            files['%s/%s' % (name, file)] = data
        for file, data in catalogue.catalogue_icons(sc).items():
            files['%s/%s' % (name, file)] = data
    return files, tables, chars


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--out', help='the zip archive to write')
    ap.add_argument('--compare', help='generate in memory and compare with this archive')
    ap.add_argument('--7z', dest='seven', help='also write the files as a non-solid LZMA 7z')
    ap.add_argument('--sheet', help='also write a contact sheet PNG of image sets and fonts')
    ap.add_argument('--classes', default='s,q,v', help='scale classes to build')
    ap.add_argument('--icons', help='write the desktop icons into this folder (<N>x<N>/apps/NAME.png) and nothing else')
    ap.add_argument('--icon-name', default='cubematch', help="the icons' file name, without .png")
    ap.add_argument('--icon-source', help="write the window's icon as a C++ source and nothing else")
    ap.add_argument('--quiet', action='store_true')
    args = ap.parse_args(argv)
    start = time.monotonic()
    try:
        if args.icons:
            icons.write_icons(args.icons, args.icon_name)
            return 0
        if args.icon_source:
            icons.write_icon_source(args.icon_source)
            return 0
        files, tables, chars = build(args.classes.split(','))
        checks.check_files(files, tables, chars)
        if args.compare:
            if archive.zip_bytes(files) != open(args.compare, 'rb').read():
                raise GenError('%s differs from what the sources give now' % args.compare)
            return 0
        if not args.out:
            raise GenError('--out or --compare is needed')
        os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
        archive.write_zip(args.out, files)
        checks.check_archive(args.out, files)
        if args.seven:
            archive.write_7z(args.seven, files)
        if args.sheet:
            sheet.write_sheet(args.sheet, files)
    except GenError as e:
        print('game data: %s' % e, file=sys.stderr)
        return 1
    if not args.quiet:
        print('game data: %d files, %d bytes, %.1f s' % (len(files), os.path.getsize(args.out),
                                                         time.monotonic() - start))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
