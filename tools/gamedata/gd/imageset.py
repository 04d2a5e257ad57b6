"""Image sets: frame rectangles packed into one atlas, animations made of
parts, point tables, written as the set's ".bin" file and a palette PNG."""
import io

from PIL import Image

from .binio import GenError, Reader, Writer

TRANSPARENT = (255, 0, 255)


def _master_palette():
    """Index 0 is the transparent key colour; the rest is a colour cube, a
    grey ramp and the cube hues' in-between shades."""
    pal = [TRANSPARENT]
    levels = [0, 51, 102, 153, 204, 255]
    for r in levels:
        for g in levels:
            for b in levels:
                pal.append((r, g, b) if (r, g, b) != TRANSPARENT else (230, 0, 230))
    for v in range(17, 255, 17):
        if v % 51:
            pal.append((v, v, v))
    extras = [(255, 204, 153), (238, 187, 136), (255, 221, 170), (136, 68, 17), (187, 119, 51),
              (255, 119, 119), (119, 221, 119), (119, 170, 255), (255, 255, 153), (221, 170, 255),
              (255, 187, 119), (34, 68, 119), (17, 34, 68), (68, 34, 17), (119, 85, 51),
              (221, 187, 119), (170, 136, 85), (255, 238, 204), (34, 85, 51), (85, 51, 119)]
    pal += extras
    if len(pal) > 256:
        raise GenError('master palette too long')
    while len(pal) < 256:
        pal.append((0, 0, 0))
    return pal


MASTER = _master_palette()
_PAL_IMAGE = Image.new('P', (1, 1))
_PAL_IMAGE.putpalette([c for rgb in MASTER for c in rgb])


def to_palette(img, palette=None):
    """An RGBA picture as an 8-bit palette image: alpha below 128 becomes
    index 0 (transparent), every other pixel its nearest palette colour."""
    img = img.convert('RGBA')
    if palette is None:
        q = img.convert('RGB').quantize(palette=_PAL_IMAGE, dither=Image.Dither.NONE)
    else:
        pimg = Image.new('P', (1, 1))
        flat = [c for rgb in palette for c in rgb]
        pimg.putpalette(flat + [0] * (768 - len(flat)))
        q = img.convert('RGB').quantize(palette=pimg, dither=Image.Dither.NONE)
    clear = img.getchannel('A').point(lambda a: 255 if a < 128 else 0)
    q.paste(0, mask=clear)
    # A colour that lands on the key index by nearness would turn clear.
    return q


def png_bytes(pimg):
    buf = io.BytesIO()
    pimg.save(buf, 'PNG', transparency=0, optimize=False)
    return buf.getvalue()


def palette_png(img, palette=None):
    return png_bytes(to_palette(img, palette))


def jpeg_bytes(img):
    buf = io.BytesIO()
    img.convert('RGB').save(buf, 'JPEG', quality=88, optimize=False, progressive=False)
    return buf.getvalue()


class ImageSet:
    """Frames are pictures; an animation is a list of frames, each a list of
    parts (x, y, frame index, mirrored) or an int naming an earlier frame of
    the same animation (alias). Points: per frame a list of
    (key, x, y, w, h) records, or an int alias."""

    def __init__(self, name):
        self.name = name
        self.pictures = []
        self._index = {}
        self.anims = []

    def picture(self, img):
        img = img.convert('RGBA')
        key = (img.size, img.tobytes())
        if key not in self._index:
            self._index[key] = len(self.pictures)
            self.pictures.append(img)
        return self._index[key]

    def add(self, frames, points=None):
        self.anims.append((frames, points))
        return len(self.anims) - 1

    def single(self, img, x=0, y=0, points=None):
        return self.add([[(x, y, self.picture(img), False)]], [points] if points is not None else None)

    def sequence(self, imgs, x=0, y=0, hold=1):
        """One frame per picture; hold > 1 repeats each through aliases."""
        frames = []
        for img in imgs:
            first = len(frames)
            frames.append([(x, y, self.picture(img), False)])
            frames += [first] * (hold - 1)
        return self.add(frames)

    def set_at(self, index, frames, points=None):
        while len(self.anims) <= index:
            self.anims.append(None)
        self.anims[index] = (frames, points)

    def pack(self):
        """Shelf packing, tallest first, into a width near the square root of the area."""
        order = sorted(range(len(self.pictures)),
                       key=lambda i: (-self.pictures[i].size[1], -self.pictures[i].size[0], i))
        area = sum(p.size[0] * p.size[1] for p in self.pictures)
        width = max(max((p.size[0] for p in self.pictures), default=1), int(area ** 0.5 * 1.15) + 1)
        rects = [None] * len(self.pictures)
        x = y = shelf = 0
        for i in order:
            w, h = self.pictures[i].size
            if x + w > width:
                x, y, shelf = 0, y + shelf, 0
            rects[i] = (x, y, w, h)
            x += w
            shelf = max(shelf, h)
        atlas = Image.new('RGBA', (width, max(1, y + shelf)), (0, 0, 0, 0))
        for i, (x, y, w, h) in enumerate(rects):
            atlas.paste(self.pictures[i], (x, y))
        return rects, atlas

    def build(self, palette=None):
        """(bin bytes, atlas png bytes)."""
        if any(a is None for a in self.anims):
            raise GenError('%s: animation %d not drawn' % (self.name, self.anims.index(None)))
        rects, atlas = self.pack()
        w = Writer()
        w.s16(len(rects))
        for r in rects:
            for v in r:
                w.s16(v)
        w.s16(len(self.anims))
        for frames, points in self.anims:
            if not 0 < len(frames) <= 0x7FFF:
                raise GenError('%s: bad frame count' % self.name)
            w.u16(len(frames))
            for i, f in enumerate(frames):
                if isinstance(f, int):
                    if not 0 <= f < len(frames) or isinstance(frames[f], int):
                        raise GenError('%s: alias %d of frame %d names no drawn frame' % (self.name, f, i))
                    w.u16(0x8000 | f)
                    continue
                w.u16(len(f))
                for x, y, img, mirror in f:
                    w.s16(x)
                    w.s16(y)
                    w.u16(img | (0x8000 if mirror else 0))
                    w.s8(0)
            if points is None:
                w.u8(0)
                continue
            if len(points) != len(frames):
                raise GenError('%s: point table rows differ from frames' % self.name)
            w.u8(1)
            for row in points:
                if isinstance(row, int):
                    w.u16(0x8000 | row)
                    continue
                w.u16(len(row))
                for rec in row:
                    for v in rec:
                        w.s16(v)
        return w.bytes(), palette_png(atlas, palette)


def parse_bin(data):
    """(rects, animations) where an animation is (frames, points) with
    frames a list of part lists or alias ints."""
    r = Reader(data)
    rects = [(r.s16(), r.s16(), r.s16(), r.s16()) for _ in range(r.s16())]
    anims = []
    for _ in range(r.s16()):
        word = r.u16()
        if word & 0x8000:
            r.s8(), r.s8()
        frames = []
        for _ in range(word & 0x7FFF):
            f = r.u16()
            if f & 0x8000:
                frames.append(f & 0x7FFF)
            else:
                frames.append([(r.s16(), r.s16(), r.u16(), r.s8()) for _ in range(f)])
        points = None
        if r.u8():
            points = []
            for _ in frames:
                row = r.u16()
                if row & 0x8000:
                    points.append(row & 0x7FFF)
                else:
                    points.append([tuple(r.s16() for _ in range(5)) for _ in range(row)])
        anims.append((frames, points))
    if not r.done():
        raise GenError('trailing bytes after the animations')
    return rects, anims


def bounds(rects, frames):
    """Bounding box (left, top, right, bottom) of frame 0's parts."""
    f = frames[0]
    if isinstance(f, int):
        f = frames[f]
    xs = [(x, x + rects[i & 0x7FFF][2]) for x, y, i, _ in f]
    ys = [(y, y + rects[i & 0x7FFF][3]) for x, y, i, _ in f]
    return min(a for a, _ in xs), min(a for a, _ in ys), max(b for _, b in xs), max(b for _, b in ys)
