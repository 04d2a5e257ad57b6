"""A contact sheet for review: every atlas and font page of class q, and
two levels laid out on a 240x320 screen the way the board places cubes."""
import io
import struct

from PIL import Image, ImageDraw

from . import imageset


def _open(files, name):
    return Image.open(io.BytesIO(files[name])).convert('RGBA')


def idle_animation(t):
    if 0 <= t <= 5:
        return 9 + 12 * t
    if 6 <= t <= 11:
        return 15 + 12 * (t - 6)
    if 12 <= t <= 17:
        return 16 + 12 * (t - 12)
    if 18 <= t <= 23:
        return 11 + 12 * (t - 18)
    if t == 24:
        return 96
    return 81 + t - 45


def board_preview(files, level, folder='q', size=(240, 320)):
    W, H = size
    screen = _open(files, '%s/img/back1.jpg' % folder).crop((0, 0, W, H))
    rects, anims = imageset.parse_bin(files['%s/img/Game.bin' % folder])
    atlas = _open(files, '%s/img/Game.png' % folder)
    hrects, hanims = imageset.parse_bin(files['%s/img/HelpCubes.bin' % folder])
    l, t, r, b = imageset.bounds(hrects, hanims[6][0])
    cw, ch = r - l, b - t
    cells = struct.unpack('>201i', files['%d.bin' % level])[:192]

    def draw(anim, x, y):
        frame = anims[anim][0][0]
        for px, py, img, _ in frame:
            rx, ry, rw, rh = rects[img & 0x7FFF]
            screen.alpha_composite(atlas.crop((rx, ry, rx + rw, ry + rh)), (x + px, y + py))

    for i in range(15):
        n = i + 1 if i < 8 else 15 - i
        for layer in range(3):
            y = (ch * 702 * (i - 1)) // 2000 + (H - (ch * 5616) // 1000) // 2 - layer * ((ch * 400) // 1000)
            for j in range(n):
                x = ((8 - n) * cw) // 2 + cw * j + (W - 8 * cw) // 2
                row, col = j - min(i, 7) + 7, 7 - max(0, i - 7) - j
                cube = cells[layer * 64 + row * 8 + col]
                if cube >= 0:
                    draw(idle_animation(cube), x, y)
    return screen


def write_sheet(path, files, folder='q'):
    names = sorted(n for n in files if n.startswith(folder + '/') and n.endswith('.png'))
    tiles = [(n[len(folder) + 1:-4], _open(files, n)) for n in names]
    tiles += [('level %d' % n, board_preview(files, n)) for n in (0, 79) if '%d.bin' % n in files]
    width = 1024
    x = y = row = 0
    places = []
    for n, im in tiles:
        w, h = im.size[0], im.size[1] + 12
        if x + w > width and x > 0:
            x, y, row = 0, y + row + 6, 0
        places.append((n, im, x, y))
        x += max(w, 6 * len(n)) + 6
        row = max(row, h)
    sheet = Image.new('RGBA', (width, max(16, y + row + 6)), (96, 96, 104, 255))
    draw = ImageDraw.Draw(sheet)
    for n, im, px, py in places:
        draw.text((px, py), n, fill=(255, 255, 255, 255))
        sheet.alpha_composite(im, (px, py + 12))
    sheet.convert('RGB').save(path, optimize=False)
