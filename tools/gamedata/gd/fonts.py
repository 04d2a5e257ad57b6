"""The seven bitmap fonts: strip images of 1-bit glyphs rendered from DejaVu,
with their metric files."""
from PIL import Image, ImageDraw, ImageFilter

from . import draw as D
from .binio import GenError, Reader, Writer
from .imageset import palette_png

PER_PAGE = 64

# name, height at class q, fill, outline (None: no outline), bold
FONTS = [
    ('menu', 14, (255, 238, 204), (17, 34, 68), True),
    ('menu_sel', 14, (255, 255, 255), (17, 34, 68), True),
    ('menu_black', 14, (0, 0, 0), None, True),
    ('game_light', 12, (221, 221, 221), (34, 34, 34), False),
    ('game', 12, (255, 255, 255), (0, 0, 0), True),
    ('score', 12, (255, 255, 51), (68, 34, 17), True),
    ('time', 14, (102, 255, 255), (0, 34, 68), True),
]


def charset(chars):
    """Space first (its advance is the width of a space), then by code."""
    rest = sorted(c for c in set(chars) | {chr(c) for c in range(0x21, 0x7F)} if c != ' ' and ord(c) >= 0x20)
    return [' '] + rest


def _ink(f, chars):
    """Top and bottom of the ink of every character, from the drawing origin."""
    boxes = [f.getbbox(c) for c in chars if c != ' ']
    return min(b[1] for b in boxes), max(b[3] for b in boxes)


def _threshold(mask, bold):
    return mask.point(lambda v: 255 if v > (110 if bold else 80) else 0)


def _ink_columns(f, ch, bold):
    """First and past-last column of the glyph's thresholded ink, from the
    drawing origin."""
    left, top, right, bottom = f.getbbox(ch)
    pad = 4
    mask = Image.new('L', (right - min(0, left) + 2 * pad, bottom - min(0, top) + 2 * pad), 0)
    ImageDraw.Draw(mask).text((pad - min(0, left), pad - min(0, top)), ch, font=f, fill=255)
    box = _threshold(mask, bold).getbbox()
    if not box:
        return 0, max(1, int(round(f.getlength(ch))))
    return box[0] - pad + min(0, left), box[2] - pad + min(0, left)


def _fit(height, outline, bold, chars):
    ol = 1 if outline else 0
    size = height
    while size > 4:
        f = D.font(size, bold)
        top, bottom = _ink(f, chars)
        if bottom - top + 2 * ol <= height:
            return f, ol, top
        size -= 1
    raise GenError('no font size fits %d px' % height)


def render(name, height, fill, outline, bold, chars):
    """{file name: bytes} for every page of one font."""
    f, ol, ink_top = _fit(height, outline, bold, chars)
    ink_bottom = _ink(f, chars)[1]
    top = (height - 2 * ol - (ink_bottom - ink_top)) // 2 - ink_top
    glyphs = []
    for ch in chars:
        if ch == ' ':
            glyphs.append((ch, int(round(f.getlength(ch))) + 2 * ol, 0))
            continue
        # A glyph's cell is its ink and outline and one pixel: the font's own
        # side bearings on top of the outline left the words of the small
        # screens too wide for their boxes.
        left, right = _ink_columns(f, ch, bold)
        shift = -left
        adv = right - left + 2 * ol + 1
        if adv > 127:
            raise GenError('glyph %r of %s too wide' % (ch, name))
        glyphs.append((ch, adv, shift))
    files = {}
    pages = [glyphs[i:i + PER_PAGE] for i in range(0, len(glyphs), PER_PAGE)]
    if len(pages) > 9:
        raise GenError('font %s needs more than nine pages' % name)
    for p, page in enumerate(pages):
        width = sum(a for _, a, _ in page)
        mask = Image.new('L', (width, height), 0)
        d = ImageDraw.Draw(mask)
        x = 0
        for ch, adv, shift in page:
            if ch != ' ':
                d.text((x + ol + shift, top + ol), ch, font=f, fill=255)
            x += adv
        # Thresholding the smoothed glyphs keeps small digits better formed
        # than FreeType's own 1-bit rendering does.
        mask = _threshold(mask, bold)
        img = Image.new('RGBA', (width, height), (0, 0, 0, 0))
        if ol:
            img.paste(outline + (255,), mask=mask.filter(ImageFilter.MaxFilter(3)))
        img.paste(fill + (255,), mask=mask)
        files['%s_%d.png' % (name, p)] = palette_png(img, [(255, 0, 255), fill] + ([outline] if ol else []))
        w = Writer()
        w.s8(len(page))
        w.s8(0)
        for ch, adv, _ in page:
            w.utf(ch)
            w.s8(adv)
        files['%s_%d' % (name, p)] = w.bytes()
    return files


def fonts(sc, chars):
    out = {}
    cs = charset(chars)
    for name, height, fill, outline, bold in FONTS:
        h = int(round(height * 0.8)) if sc.f < 1 else int(height * sc.f)
        out.update(render(name, h, fill, outline, bold, cs))
    return out


def text_width(files, name, text, folder=None):
    """The width of a plain text in a bitmap font among the files (names
    below the class folder when one is given)."""
    prefix = folder + '/' if folder else ''
    advance, page = {}, 0
    while '%s%s_%d' % (prefix, name, page) in files:
        spacing, glyphs = parse_metric(files['%s%s_%d' % (prefix, name, page)])
        advance.update((c, a + spacing) for c, a in glyphs)
        page += 1
    return sum(advance.get(c, 0) for c in text)


def height(files, name, folder=None):
    """The height of a bitmap font among the files."""
    prefix = folder + '/' if folder else ''
    data = files['%s%s_0.png' % (prefix, name)]
    return int.from_bytes(data[20:24], 'big')


def parse_metric(data):
    r = Reader(data)
    count, spacing = r.s8(), r.s8()
    glyphs = [(r.utf(), r.s8()) for _ in range(count)]
    if not r.done():
        raise GenError('trailing bytes in a font metric file')
    return spacing, glyphs
