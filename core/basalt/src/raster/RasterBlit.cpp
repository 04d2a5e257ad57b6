/*
 * Draws pixels from one buffer into another by turning a request into a job for a row kernel. The
 * blit entry points fill in a request and pass it to rasterBlitDispatch, which clips it, works out
 * the source area and the destination steps, maps palette and mask, and runs the kernel found for
 * the mode and formats. Free rotation and planar YUV frames branch off earlier to their own loops.
 * Source or mask rows that overlap the written area are first packed into scratch vectors, which
 * have to live until the kernel returns. The copying and transforming functions build on the same
 * dispatcher and carry the palette over separately.
 */
#include "basalt/src/raster/RasterBlit.h"

#include "basalt/src/raster/RasterIndexed.h"
#include "basalt/src/raster/RasterInternal.h"
#include "basalt/src/raster/RasterWorkers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Half-open: begin is the first byte and end is one past the last, so ranges that merely touch do
// not count as overlapping.
struct ByteRange {
    uintptr_t begin = 0;
    uintptr_t end = 0;
};

// Bytes spanned by rows rows of rowBytes bytes, pitch apart, from start.
ByteRange spanOf(const uint8_t* start, int64_t rows, ptrdiff_t pitch, int64_t rowBytes)
{
    // Works on integers because the rows may run upwards in memory. With three rows of 20 bytes
    // and a pitch of -100, last is -200 and the span is a - 200 up to a + 20. At least one row is
    // expected, since rows - 1 would otherwise step backwards.
    const uintptr_t a = reinterpret_cast<uintptr_t>(start);
    const intptr_t last = static_cast<intptr_t>((rows - 1) * pitch);
    const uintptr_t lo = last < 0 ? a + last : a;
    const uintptr_t hi = (last < 0 ? a : a + last) + static_cast<uintptr_t>(rowBytes);
    return {lo, hi};
}

bool overlaps(ByteRange a, ByteRange b)
{
    return a.begin < b.end && b.begin < a.end;
}

// Rows read by a blit that share bytes with the destination area it writes are
// read from a packed copy instead (start and pitch move to the copy), so the
// result is as if everything was read before anything was written.
void unshare(ByteRange written, std::vector<uint8_t>& copy, const uint8_t*& start, ptrdiff_t& pitch, int32_t rows,
    size_t rowBytes)
{
    // The test covers whole spans, gaps between rows included. Two areas side by side in one
    // surface therefore count as overlapping and cost a copy, though they share no pixel.
    if (!overlaps(spanOf(start, rows, pitch, static_cast<int64_t>(rowBytes)), written))
        return;
    // The extra byte keeps the vector non-empty, so data() has real storage behind it even when
    // there is nothing to copy.
    copy.resize(static_cast<size_t>(rows) * rowBytes + 1);
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(copy.data() + static_cast<size_t>(y) * rowBytes, start + y * pitch, rowBytes);
    // From here on start points into the vector, so the caller must keep copy alive and unresized
    // until the last read.
    start = copy.data();
    pitch = static_cast<ptrdiff_t>(rowBytes);
}

// Colour offsets for each chroma byte, so the pixel loop only adds and looks up. Chroma is centred
// on 128, which gives 0 in all four tables. Adding 0.5 before floor rounds to the nearest integer
// on both sides of zero: rv[228] is floor(173.6) = 173 and rv[0] is floor(-221.068) = -222.
struct YuvTables {
    std::array<int16_t, 256> rv, gu, gv, bu;
    YuvTables()
    {
        for (int i = 0; i < 256; ++i) {
            rv[i] = static_cast<int16_t>(std::floor((i - 128) * 1.731 + 0.5));
            gv[i] = static_cast<int16_t>(std::floor((i - 128) * 0.698 + 0.5));
            gu[i] = static_cast<int16_t>(std::floor((i - 128) * 0.336 + 0.5));
            bu[i] = static_cast<int16_t>(std::floor((i - 128) * 1.732 + 0.5));
        }
    }
};

// Luma plus a chroma offset can leave the byte range either way, for example 255 + 173, and would
// spill into neighbouring colour fields when packed.
uint32_t clampByte(int v)
{
    return static_cast<uint32_t>(std::clamp(v, 0, 255));
}

// Converts a w by h area of a planar frame straight to RGB565; another destination format draws
// nothing. The caller has already clipped the area, as no bounds are checked here.
void yuvPixels(const RasterBuffer& dst, const RasterBuffer& src, int32_t x0, int32_t y0, int32_t sx, int32_t sy,
    int32_t w, int32_t h)
{
    if (dst.format != kRasterRgb565 || w <= 0 || h <= 0)
        return;
    // For this format pixels points at a descriptor holding three plane pointers and their
    // pitches, not at pixel bytes.
    const auto* planes = static_cast<const RasterYuvPlanes*>(src.pixels);
    if (!planes->y || !planes->u || !planes->v)
        return;
    static const YuvTables t;
    // The U and V planes have half the resolution in both directions, so the source position is
    // halved for them, while luma uses it as is.
    const uint8_t* yRow = planes->y + static_cast<ptrdiff_t>(sy) * planes->yPitch + sx;
    const uint8_t* uRow = planes->u + static_cast<ptrdiff_t>(sy >> 1) * planes->uvPitch + (sx >> 1);
    const uint8_t* vRow = planes->v + static_cast<ptrdiff_t>(sy >> 1) * planes->uvPitch + (sx >> 1);
    uint8_t* dRow = static_cast<uint8_t*>(dst.pixels) + static_cast<ptrdiff_t>(y0) * dst.pitch + x0 * 2;
    for (int32_t row = 0; row < h; ++row) {
        uint16_t* d = reinterpret_cast<uint16_t*>(dRow);
        const uint8_t* yp = yRow;
        const uint8_t* up = uRow;
        const uint8_t* vp = vRow;
        for (int32_t i = 0; i < w; ++i) {
            const int Y = *yp++;
            const int U = *up, V = *vp;
            const uint32_t r = clampByte(Y + t.rv[V]);
            const uint32_t g = clampByte(Y - t.gu[U] - t.gv[V]);
            const uint32_t b = clampByte(Y + t.bu[U]);
            // Keeps the top 5, 6 and 5 bits. Y = 128 with U = V = 128 gives 128 for all three
            // colours and packs to 0x8410.
            d[i] = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
            // One chroma sample serves two neighbouring pixels, so the pointers move on only after
            // the odd ones; the row test below does the same for pairs of rows.
            if (i & 1) {
                ++up;
                ++vp;
            }
        }
        yRow += planes->yPitch;
        if (row & 1) {
            uRow += planes->uvPitch;
            vRow += planes->uvPitch;
        }
        dRow += dst.pitch;
    }
}

// Walks the destination pixels and maps each back into the source, so the rotated picture has no
// holes. Only equal two-byte formats are handled. The request's mode is not consulted: a key, if
// present, is what makes pixels be skipped.
void rotatePixels(const RasterBlitRequest& r, const RasterRect& clip)
{
    const RasterBuffer& dst = *r.destination;
    const RasterBuffer& src = *r.source;
    if (src.format != dst.format || rasterBytesPerPixel(src.format) != 2)
        return;
    const float hw = static_cast<float>(src.width) * 0.5f;
    const float hh = static_cast<float>(src.height) * 0.5f;
    // Half the source's diagonal, rounded up by the added 1, bounds the picture at every angle. A
    // 6 by 8 source has half sides 3 and 4 and so a radius of 6, whatever the rotation.
    const int64_t radius = static_cast<int64_t>(std::sqrt(static_cast<double>(hw * hw + hh * hh)) + 1.0);
    const int64_t ax = std::max<int64_t>(int64_t {r.x} - radius, clip.x);
    const int64_t ay = std::max<int64_t>(int64_t {r.y} - radius, clip.y);
    const int64_t ax1 = std::min<int64_t>(int64_t {r.x} + radius, int64_t {clip.x} + clip.width);
    const int64_t ay1 = std::min<int64_t>(int64_t {r.y} + radius, int64_t {clip.y} + clip.height);
    if (ax >= ax1 || ay >= ay1)
        return;

    const bool keyed = r.key != kRasterNoKey;
    const uint16_t k = static_cast<uint16_t>(rasterConvertColor(src.format, r.key));
    // A NaN or infinite angle is drawn as 0, because the cosine would be NaN and converting that
    // to an integer is undefined.
    const double angle = std::isfinite(r.angle) ? static_cast<double>(r.angle) : 0.0;
    // 10-bit fixed-point sine and cosine; source coordinates in 16.16, all modulo 2^32.
    const uint32_t ca = static_cast<uint32_t>(static_cast<int32_t>(std::cos(-angle) * 1024.0));
    const uint32_t sa = static_cast<uint32_t>(static_cast<int32_t>(std::sin(-angle) * 1024.0));
    const uint32_t sw = static_cast<uint32_t>(src.width), sh = static_cast<uint32_t>(src.height);

    std::vector<uint8_t> scratch;
    const uint8_t* sPixels = static_cast<const uint8_t*>(src.pixels);
    ptrdiff_t sPitch = src.pitch;
    // Only the clipped square can be written, so the overlap test uses that rather than the whole
    // destination.
    const ByteRange written = spanOf(
        static_cast<const uint8_t*>(dst.pixels) + ay * dst.pitch + ax * 2, ay1 - ay, dst.pitch, (ax1 - ax) * 2);
    if (src.height > 0 && src.width > 0)
        unshare(written, scratch, sPixels, sPitch, src.height, static_cast<size_t>(src.width) * 2);

    for (int64_t py = ay; py < ay1; ++py) {
        // Distances from the centre are in 1/64 pixel, and the added 32 samples at the pixel's
        // middle. Multiplied by the 1/1024 units of ca and sa this gives 16.16 source coordinates,
        // and sw * 32768 is half the source width in that scale.
        const uint32_t dy = static_cast<uint32_t>(py - r.y) * 64u + 32u;
        const uint32_t dx0 = static_cast<uint32_t>(ax - r.x) * 64u + 32u;
        uint32_t u = ca * dx0 + sa * dy + sw * 32768u;
        uint32_t v = ca * dy - sa * dx0 + sh * 32768u;
        uint16_t* d = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(dst.pixels) + py * dst.pitch) + ax;
        // One pixel to the right is 64 units, hence the steps of 64 * ca and 64 * sa. At angle 0,
        // with a 4-pixel-wide source and r.x = 10, the walk starts at 7 with column 65535, which
        // is rejected, and pixels 8 to 11 read columns 0 to 3.
        for (int64_t px = ax; px < ax1; ++px, ++d, u += 64u * ca, v -= 64u * sa) {
            const uint32_t col = u >> 16, row = v >> 16;
            // Positions left of or above the source wrap to large unsigned values, so this one
            // comparison per axis rejects both sides.
            if (col < sw && row < sh) {
                const uint16_t p = reinterpret_cast<const uint16_t*>(sPixels + row * sPitch)[col];
                if (!keyed || p != k)
                    *d = p;
            }
        }
    }
}

// How a transform lays the source into its box: turned by 90 degrees (source
// rows run down the box's columns), and whether the source's columns and rows
// run backwards along the box axes they land on.
struct TransformShape {
    bool turned;
    bool reverseColumns;
    bool reverseRows;
};

// Indexed by the transform code, so the rows must stay in the order of the codes. The dispatcher
// replaces codes outside this range before they get here.
constexpr TransformShape kShapes[] = {
    {false, false, false},  // none
    {false, true, true},  // rotate 180
    {true, false, true},  // rotate 90 clockwise
    {true, true, false},  // rotate 90 counter-clockwise
    {false, true, false},  // mirror
    {false, false, true},  // flip
};

// Where a blit lands. Geometry in 64 bits: positions far outside the surface must
// clip, not wrap.
struct BlitPlan {
    TransformShape shape;
    int64_t boxX, boxY, boxW, boxH;  // the destination area after clipping
    int64_t sx, sy, w, h;  // the source area: w columns by h rows
};

// False when nothing of the source's box at (x, y) lies inside clip.
inline bool planBox(
    int64_t x, int64_t y, const RasterBuffer& src, const RasterRect& clip, int32_t transform, BlitPlan& p)
{
    // Clips in destination space first, then carries the cut back to the source. The transform
    // must be a valid index into kShapes.
    p.shape = kShapes[transform];
    const bool turned = p.shape.turned;
    const int64_t sw = src.width, sh = src.height;
    p.boxX = std::max<int64_t>(x, clip.x);
    p.boxY = std::max<int64_t>(y, clip.y);
    // A turned source swaps its sides: 10 by 6 pixels fill a box 6 wide and 10 high.
    p.boxW = std::min<int64_t>(x + (turned ? sh : sw), int64_t {clip.x} + clip.width) - p.boxX;
    p.boxH = std::min<int64_t>(y + (turned ? sw : sh), int64_t {clip.y} + clip.height) - p.boxY;
    if (p.boxW <= 0 || p.boxH <= 0)
        return false;
    // The clipped box's offset into the whole box, along the axes the source's
    // columns and rows land on.
    const int64_t columnsFrom = turned ? p.boxY - y : p.boxX - x;
    const int64_t rowsFrom = turned ? p.boxX - x : p.boxY - y;
    p.w = turned ? p.boxH : p.boxW;
    p.h = turned ? p.boxW : p.boxH;
    // When an axis runs backwards, what is cut from the start of the box comes off the end of the
    // source. A 10-pixel-wide mirrored source at x = -3, clipped at 0, has columnsFrom 3 and w 7,
    // so sx = 10 - 3 - 7 = 0 and columns 7 to 9 are dropped.
    p.sx = p.shape.reverseColumns ? sw - columnsFrom - p.w : columnsFrom;
    p.sy = p.shape.reverseRows ? sh - rowsFrom - p.h : rowsFrom;
    return true;
}

// The job's destination start and steps, from the box's top-left byte: the
// source's first pixel lands on the box corner its walk starts from.
void placeDestination(const BlitPlan& p, uint8_t* box, int64_t bpp, int64_t pitch, RasterBlitJob& job)
{
    // stepX is the byte distance between neighbouring source columns once they land in the
    // destination, stepY the one between source rows. In a turned box a source row runs down a
    // column, so the two swap.
    int64_t stepX = p.shape.turned ? pitch : bpp;
    int64_t stepY = p.shape.turned ? bpp : pitch;
    int64_t offset = 0;
    // A reversed axis starts at its far end and steps back. Rotating 4 by 3 two-byte pixels by 180
    // degrees at pitch 100 starts at 3 * 2 + 2 * 100 = 206 and steps by -2 and -100.
    if (p.shape.reverseColumns) {
        offset += (p.w - 1) * stepX;
        stepX = -stepX;
    }
    if (p.shape.reverseRows) {
        offset += (p.h - 1) * stepY;
        stepY = -stepY;
    }
    job.d = box + offset;
    job.stepX = static_cast<ptrdiff_t>(stepX);
    job.stepY = static_cast<ptrdiff_t>(stepY);
}

// The palette in the destination's format, an entry for every index (those past
// its colours read as 0): the RGB565 cache or the colours, both of which the
// palette keeps from one blit to the next, as it keeps the indices of a key.
void mapPalette(RasterPalette* palette, int32_t format, bool keyed, RasterBlitJob& job)
{
    // Without usable colours the job's palette fields stay as they were initialised.
    if (!palette || !palette->colors || palette->count <= 0)
        return;
    const void* entries = format == kRasterRgb565 ? palette->colorsFor(kRasterRgb565) : palette->colors;
    if (!entries)
        return;
    if (format == kRasterRgb565)
        job.pal16 = static_cast<const uint16_t*>(entries);
    else
        job.pal32 = static_cast<const uint32_t*>(entries);
    // job.key must already be in the destination's format here, since it is matched against
    // entries in that format.
    if (keyed)
        job.indexKeys = rasterIndexKeysOf(*palette, format, entries, job.key);
}

// Packed copies of source and mask rows that share bytes with the destination
// area, which is written.
struct Scratch {
    ByteRange written;
    std::vector<uint8_t> source, mask;
};

// The mask rows under the source area; false when the mask cannot cover it.
bool placeMask(const RasterBuffer& m, const RasterBuffer& src, const BlitPlan& p, Scratch& scratch, RasterBlitJob& job)
{
    // A source that serves as its own mask is recognised by the address of its buffer. job.s may
    // already point to the packed copy by now, so the source has to be unshared before this runs.
    if (&m == &src) {
        job.m = job.s;
        job.mPitch = job.sPitch;
        return true;
    }
    const int32_t bpp = rasterBytesPerPixel(m.format);
    // The mask is read at the same coordinates as the source and has to reach as far as the area
    // drawn, but may be smaller than the whole source. Source 100 wide, sx 20 and w 30 need a mask
    // of at least 50 columns.
    if (!rasterBufferUsable(m) || bpp == 0 || p.sx + p.w > m.width || p.sy + p.h > m.height)
        return false;
    job.m = static_cast<const uint8_t*>(m.pixels) + p.sy * m.pitch + p.sx * bpp;
    job.mPitch = m.pitch;
    unshare(scratch.written, scratch.mask, job.m, job.mPitch, job.h, static_cast<size_t>(p.w) * bpp);
    return true;
}

// Planar frames have no single pixel start, so they bypass the kernel table.
void yuvBlit(const RasterBlitRequest& r, const RasterRect& clip)
{
    // Only plain copies are drawn, and the requested transform is replaced by none.
    BlitPlan p;
    if (r.mode == kRasterModeCopy && planBox(r.x, r.y, *r.source, clip, kRasterTransformNone, p))
        yuvPixels(*r.destination, *r.source, static_cast<int32_t>(p.boxX), static_cast<int32_t>(p.boxY),
            static_cast<int32_t>(p.sx), static_cast<int32_t>(p.sy), static_cast<int32_t>(p.w),
            static_cast<int32_t>(p.h));
}

}  // namespace

void rasterBlitDispatch(RasterBlitRequest& r)
{
    if (!r.destination || !r.source || !rasterBufferUsable(*r.destination))
        return;
    const RasterBuffer& dst = *r.destination;
    const RasterBuffer& src = *r.source;
    const bool yuv = src.format == kRasterYuv420;
    // Planar frames carry a descriptor instead of a single pixel block, so they get a check of
    // their own.
    if (yuv ? !src.isDrawable() : !rasterBufferUsable(src))
        return;
    const RasterRect whole {0, 0, dst.width, dst.height};
    // The clip is cut to the surface, so later steps can rely on it for staying inside the pixel
    // memory.
    const RasterRect clip = r.useClip ? rasterIntersectRect(r.clip, whole) : whole;
    if (clip.isEmpty())
        return;
    // Tested before the code is limited to the shape table below, which would turn free rotation
    // into no transform.
    if (r.transform == kRasterRotateFree) {
        if (!yuv)
            rotatePixels(r, clip);
        return;
    }
    if (yuv) {
        yuvBlit(r, clip);
        return;
    }

    const int32_t t
        = r.transform >= kRasterTransformNone && r.transform <= kRasterFlip ? r.transform : kRasterTransformNone;
    BlitPlan plan;
    if (!planBox(r.x, r.y, src, clip, t, plan))
        return;
    const int64_t dBpp = rasterBlitBytesPerPixel(dst.format);
    uint8_t* box = static_cast<uint8_t*>(dst.pixels) + plan.boxY * dst.pitch + plan.boxX * dBpp;
    RasterBlitJob job;
    placeDestination(plan, box, dBpp, dst.pitch, job);
    // Reported back to the caller before a kernel is looked up, so the steps are set even if the
    // format pair turns out to have none.
    r.stepX = static_cast<int32_t>(job.stepX);
    r.stepY = static_cast<int32_t>(job.stepY);

    // A mask blit without a mask, or a keyed blit without a key, is a plain copy.
    int32_t mode = r.mode;
    if ((mode == kRasterModeMask && !r.mask) || (mode == kRasterModeKey && r.key == kRasterNoKey))
        mode = kRasterModeCopy;
    const RasterBuffer* mask = mode == kRasterModeMask ? r.mask : nullptr;
    const RasterBlitPath* path
        = rasterFindBlitPath(mode, src.format, dst.format, mask ? mask->format : kRasterFormatNone);
    if (!path)
        return;

    const int32_t sBpp = rasterBytesPerPixel(src.format);
    job.w = static_cast<int32_t>(plan.w);
    job.h = static_cast<int32_t>(plan.h);
    job.s = static_cast<const uint8_t*>(src.pixels) + plan.sy * src.pitch + plan.sx * sBpp;
    job.sPitch = src.pitch;
    job.transform = t;
    job.hasKey = r.key != kRasterNoKey;
    // Indices are compared through their palette colours, which are mapped to the destination's
    // format, so the key of an indexed source is converted to that format as well.
    job.key = rasterConvertColor(src.format == kRasterIndex8 ? dst.format : src.format, r.key);
    job.alpha = r.alpha;
    job.color = r.color;
    job.channel = r.channel;
    if (src.format == kRasterIndex8 && dst.format != kRasterIndex8)
        mapPalette(r.palette ? r.palette : src.palette, dst.format, mode == kRasterModeKey, job);

    // Declared in this scope because job.s and job.m may point into its vectors while the kernel
    // runs.
    Scratch scratch;
    scratch.written = spanOf(box, plan.boxH, dst.pitch, plan.boxW * dBpp);
    unshare(scratch.written, scratch.source, job.s, job.sPitch, job.h, static_cast<size_t>(plan.w) * sBpp);
    if (mask && !placeMask(*mask, src, plan, scratch, job))
        return;
    path->run(job);
}

namespace {

// Holds pointers into both surfaces, so the request must not outlive them. Both must be non-null,
// which the entry points check first.
RasterBlitRequest requestFor(RasterSurface* destination, int32_t x, int32_t y, const RasterSurface* source)
{
    RasterBlitRequest r;
    r.destination = &destination->buffer;
    r.x = x;
    r.y = y;
    r.source = &source->buffer;
    r.useClip = 1;
    r.clip = destination->clip;
    return r;
}

}  // namespace

void rasterBlit(RasterSurface* destination, int32_t x, int32_t y, const RasterSurface* source, RasterPalette* palette,
    int32_t transform)
{
    if (!destination || !source)
        return;
    RasterBlitRequest r = requestFor(destination, x, y, source);
    r.mode = kRasterModeCopy;
    r.palette = palette;
    r.transform = transform;
    rasterBlitDispatch(r);
}

void rasterBlitKeyed(RasterSurface* destination, int32_t x, int32_t y, const RasterSurface* source, uint32_t key,
    RasterPalette* palette, int32_t transform, float angle)
{
    if (!destination || !source)
        return;
    RasterBlitRequest r = requestFor(destination, x, y, source);
    r.mode = kRasterModeKey;
    r.key = key;
    r.palette = palette;
    // Zero, negative and NaN angles fail this test and use the transform code. A rotating blit
    // ignores that code and the palette.
    r.transform = angle > 0.0001f ? kRasterRotateFree : transform;
    r.angle = angle;
    rasterBlitDispatch(r);
}

void rasterBlitMasked(RasterSurface* destination, int32_t x, int32_t y, const RasterSurface* source,
    const RasterSurface* mask, uint32_t key, int32_t transform)
{
    if (!destination || !source)
        return;
    RasterBlitRequest r = requestFor(destination, x, y, source);
    r.mode = kRasterModeMask;
    // Passing the source's own buffer lets placeMask reuse the source rows instead of placing them
    // a second time.
    r.mask = mask ? &mask->buffer : &source->buffer;
    r.key = key;
    r.alpha = 255;
    r.transform = transform;
    rasterBlitDispatch(r);
}

void rasterBlitTinted(RasterSurface* destination, int32_t x, int32_t y, const RasterSurface* source, uint32_t color,
    int32_t channel, int32_t transform)
{
    if (!destination || !source)
        return;
    RasterBlitRequest r = requestFor(destination, x, y, source);
    r.mode = kRasterModeTint;
    r.color = color;
    r.channel = channel;
    r.transform = transform;
    rasterBlitDispatch(r);
}

void rasterBlitAlpha(RasterSurface* destination, int32_t x, int32_t y, const RasterSurface* source, int32_t alpha,
    RasterPalette* palette, uint32_t key, int32_t transform)
{
    if (!destination || !source)
        return;
    RasterBlitRequest r = requestFor(destination, x, y, source);
    // With the source as its own mask, the constant alpha and the per-pixel alpha both take
    // effect.
    if (source->buffer.format == kRasterArgb8888) {
        r.mode = kRasterModeMask;
        r.mask = &source->buffer;
    } else {
        r.mode = kRasterModeAlpha;
    }
    // Clamped before narrowing, as 256 would otherwise become 0 and make the picture vanish.
    r.alpha = static_cast<uint8_t>(std::clamp(alpha, 0, 255));
    r.palette = palette;
    r.key = key;
    r.transform = transform;
    rasterBlitDispatch(r);
}

namespace {

// An indexed copy keeps its colours along with its indices.
void copyPalette(RasterBuffer& destination, const RasterBuffer& source)
{
    if (destination.palette && source.palette)
        destination.palette->copyFrom(*source.palette);
}

}  // namespace

std::unique_ptr<RasterSurface> rasterCopy(const RasterSurface* surface, RasterAllocator* allocator)
{
    if (!surface)
        return nullptr;
    auto copy = RasterSurface::newLike(*surface, surface->buffer.width, surface->buffer.height, allocator);
    if (copy) {
        rasterBlit(copy.get(), 0, 0, surface, nullptr, kRasterTransformNone);
        copyPalette(copy->buffer, surface->buffer);
    }
    return copy;
}

namespace {

// The size starts at 0 by 0 and only the five listed codes change it; the plain code is not among
// them.
void sizeFor(const RasterBuffer& b, int32_t t, int32_t& w, int32_t& h)
{
    w = h = 0;
    if (t == kRasterRotate180 || t == kRasterMirror || t == kRasterFlip) {
        w = b.width;
        h = b.height;
    } else if (t == kRasterRotate90Cw || t == kRasterRotate90Ccw) {
        w = b.height;
        h = b.width;
    }
}

// Works on bare buffers at position 0, 0 without a clip, so a buffer that belongs to no surface
// yet can be filled completely.
void transformInto(RasterBuffer& destination, const RasterBuffer& source, int32_t t)
{
    RasterBlitRequest r;
    r.mode = kRasterModeCopy;
    r.destination = &destination;
    r.source = &source;
    r.transform = t;
    rasterBlitDispatch(r);
}

}  // namespace

std::unique_ptr<RasterSurface> rasterCopyTransformed(
    const RasterSurface* surface, int32_t t, RasterAllocator* allocator)
{
    if (!surface || surface->buffer.format == kRasterFormatNone)
        return nullptr;
    int32_t w, h;
    sizeFor(surface->buffer, t, w, h);
    auto copy = RasterSurface::newLike(*surface, w, h, allocator);
    if (copy) {
        transformInto(copy->buffer, surface->buffer, t);
        copyPalette(copy->buffer, surface->buffer);
    }
    return copy;
}

bool rasterTransformInPlace(RasterSurface* surface, int32_t t, RasterAllocator* allocator)
{
    if (!surface || surface->buffer.format == kRasterFormatNone || !surface->allocator)
        return false;
    // An allocator passed in takes precedence over the surface's own for the new pixels.
    RasterAllocator* owner = allocator ? allocator : surface->allocator;
    RasterBuffer fresh;
    fresh.format = surface->buffer.format;
    sizeFor(surface->buffer, t, fresh.width, fresh.height);
    fresh.valid = 1;
    // Allocating comes before any change to the surface, so a failure leaves it intact.
    if (owner->allocatePixels(fresh) == 0)
        return false;
    transformInto(fresh, surface->buffer, t);
    copyPalette(fresh, surface->buffer);
    // Must come last: the pixels and palette of the old buffer are read by the two calls above.
    surface->adopt(fresh, allocator);
    return true;
}

const uint16_t* rasterBlendTable()
{
    // A function-local static is built once, even if several threads arrive together, and the
    // returned pointer stays valid until the program exits. The largest product, 255 * 255 =
    // 65025, still fits 16 bits; entry 2 * 256 + 3 = 515 holds 6.
    static const std::vector<uint16_t> table = [] {
        std::vector<uint16_t> t(65536);
        for (uint32_t a = 0; a < 256; ++a)
            for (uint32_t b = 0; b < 256; ++b)
                t[a * 256 + b] = static_cast<uint16_t>(a * b);
        return t;
    }();
    return table.data();
}
