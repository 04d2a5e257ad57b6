"""A contact sheet of every atlas and font page of class q, for review."""
import io

from PIL import Image, ImageDraw


def write_sheet(path, files, folder='q'):
    names = sorted(n for n in files if n.startswith(folder + '/') and n.endswith('.png'))
    tiles = []
    for n in names:
        im = Image.open(io.BytesIO(files[n])).convert('RGBA')
        tiles.append((n, im))
    width = 1024
    x = y = row = 0
    places = []
    for n, im in tiles:
        w, h = im.size[0], im.size[1] + 12
        if x + w > width and x > 0:
            x, y, row = 0, y + row + 6, 0
        places.append((n, im, x, y))
        x += max(w, 8 * len(n) // 2) + 6
        row = max(row, h)
    sheet = Image.new('RGBA', (width, max(16, y + row + 6)), (96, 96, 104, 255))
    draw = ImageDraw.Draw(sheet)
    for n, im, px, py in places:
        draw.text((px, py), n[len(folder) + 1:-4], fill=(255, 255, 255, 255))
        sheet.alpha_composite(im, (px, py + 12))
    sheet.convert('RGB').save(path, optimize=False)
