"""The screen walk's pictures checked and put together (scripts/screens-check.sh).

Usage: walk-sheets.py FOLDER

Reads FOLDER/walk-<device>-<size>-<language>-<step>-<name>.png, fails on a
blank one (one colour throughout) or on none at all, writes one contact
sheet per walk, FOLDER/contact-<device>-<size>-<language>.png (the steps in
order, each under its number and name), and gathers the walks' lists of
texts that do not fit (FOLDER/fit-<device>-<size>-<language>.txt) into
FOLDER/fit-violations.txt. The screenshots the AppStream record names
(dist/*.metainfo.xml, each <name>.png the picture of that step of the
APPSTREAM_WALK) are copied to FOLDER/appstream/<name>.png for publishing at
the record's addresses; one the walk lacks, or of another size than the
record says, fails it.
"""
import collections
import multiprocessing
import pathlib
import re
import shutil
import sys

from PIL import Image, ImageDraw

THUMB_H, COLUMNS, LABEL_H, PAD = 240, 12, 14, 4
DIST = pathlib.Path(__file__).resolve().parent.parent / 'dist'
# The walk whose pictures the AppStream record shows.
APPSTREAM_WALK = 'PocketPC-240x320-en'


def sheet(job):
    """Writes the walk's contact sheet; returns the names of its blank pictures."""
    folder, walk, steps = job
    blank, thumbs = [], []
    for number, path in steps:
        with Image.open(path) as im:
            rgb = im.convert('RGB')
        lo, hi = zip(*rgb.getextrema())
        if lo == hi:
            blank.append(path.name)
        w, h = rgb.size
        thumbs.append((number, path, rgb.resize((max(1, w * THUMB_H // h), THUMB_H), Image.BILINEAR)))
    tw = thumbs[0][2].width
    rows = (len(thumbs) + COLUMNS - 1) // COLUMNS
    out = Image.new('RGB', (COLUMNS * (tw + PAD) + PAD, rows * (THUMB_H + LABEL_H + PAD) + PAD), (40, 40, 40))
    draw = ImageDraw.Draw(out)
    for k, (number, path, thumb) in enumerate(thumbs):
        x = PAD + (k % COLUMNS) * (tw + PAD)
        y = PAD + (k // COLUMNS) * (THUMB_H + LABEL_H + PAD)
        out.paste(thumb, (x, y + LABEL_H))
        draw.text((x, y), f'{number} {path.stem.split("-", 5)[-1]}'[: tw // 6], fill=(230, 230, 230))
    out.save(folder / f'contact-{walk}.png')
    return blank


def appstream_shots(folder, steps):
    """Copies the pictures the AppStream record names out of the walk's
    (step number, path) list; what is wrong with them: a name the walk
    lacks, or a size other than the record's."""
    by_name = {}
    for _, path in sorted(steps):
        by_name.setdefault(path.stem.split('-', 5)[-1], path)
    out = folder / 'appstream'
    out.mkdir(exist_ok=True)
    wrong = []
    image = r'<image[^>]* width="(\d+)" height="(\d+)">[^<]*/([^/<]+)\.png</image>'
    for record in DIST.glob('*.metainfo.xml'):
        for width, height, name in re.findall(image, record.read_text(encoding='utf-8')):
            if name not in by_name:
                wrong.append(f'{name}: no such step')
                continue
            with Image.open(by_name[name]) as im:
                if im.size != (int(width), int(height)):
                    wrong.append(f'{name}: {im.width}x{im.height}, the record says {width}x{height}')
            shutil.copyfile(by_name[name], out / f'{name}.png')
    return wrong


def main():
    folder = pathlib.Path(sys.argv[1])
    shots = sorted(folder.glob('walk-*.png'))
    if not shots:
        sys.exit(f'no screenshots in {folder}')
    walks = collections.defaultdict(list)
    for p in shots:
        m = re.match(r'walk-(.+?-\d+x\d+-[a-z]+)-(\d+)-', p.name)
        if not m:
            sys.exit(f"a screenshot without a walk's name: {p.name}")
        walks[m.group(1)].append((int(m.group(2)), p))
    with multiprocessing.Pool() as pool:
        found = pool.map(sheet, [(folder, w, sorted(s)) for w, s in sorted(walks.items())])
    blank = [name for names in found for name in names]
    if blank:
        sys.exit('blank screenshots: ' + ', '.join(blank))
    if APPSTREAM_WALK in walks:
        wrong = appstream_shots(folder, walks[APPSTREAM_WALK])
        if wrong:
            sys.exit(f"the AppStream record's screenshots of the walk {APPSTREAM_WALK}: " + '; '.join(wrong))

    lists = sorted(folder.glob('fit-*-*.txt'))
    lines = [line for f in lists for line in f.read_text(encoding='utf-8').splitlines() if line]
    (folder / 'fit-violations.txt').write_text(''.join(line + '\n' for line in lines), encoding='utf-8')
    print(f'{len(shots)} screenshots of {len(walks)} walks in {folder}, none blank; '
          f'{len(walks)} contact sheets (contact-*.png); {len(lines)} texts that do not fit, '
          f'listed in {folder}/fit-violations.txt')


if __name__ == '__main__':
    main()
