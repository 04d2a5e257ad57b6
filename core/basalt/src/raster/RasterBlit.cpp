#include "basalt/src/raster/RasterBlit.h"

#include "basalt/src/raster/RasterInternal.h"
#include "basalt/src/raster/RasterWorkers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct ByteRange {
    uintptr_t begin = 0;
    uintptr_t end = 0;
};

// Bytes spanned by rows rows of rowBytes bytes, pitch apart, from start.
ByteRange spanOf(const uint8_t* start, int64_t rows, ptrdiff_t pitch, int64_t rowBytes)
{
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

// Copies rows x rowBytes bytes from start into scratch, packed; returns the copy.
const uint8_t* stash(std::vector<uint8_t>& scratch, const uint8_t* start, int32_t rows, ptrdiff_t pitch,
                     size_t rowBytes)
{
    scratch.resize(static_cast<size_t>(rows) * rowBytes + 1);
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(scratch.data() + static_cast<size_t>(y) * rowBytes, start + y * pitch, rowBytes);
    return scratch.data();
}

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

uint32_t clampByte(int v)
{
    return static_cast<uint32_t>(std::clamp(v, 0, 255));
}

void yuvPixels(const RasterBuffer& dst, const RasterBuffer& src, int32_t x0, int32_t y0, int32_t sx, int32_t sy,
               int32_t w, int32_t h)
{
    if (dst.format != kRasterRgb565 || w <= 0 || h <= 0)
        return;
    const auto* planes = static_cast<const RasterYuvPlanes*>(src.pixels);
    if (!planes->y || !planes->u || !planes->v)
        return;
    static const YuvTables t;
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
            d[i] = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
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

void rotatePixels(const RasterBlitRequest& r, const RasterRect& clip)
{
    const RasterBuffer& dst = *r.destination;
    const RasterBuffer& src = *r.source;
    if (src.format != dst.format || rasterBytesPerPixel(src.format) != 2)
        return;
    const float hw = static_cast<float>(src.width) * 0.5f;
    const float hh = static_cast<float>(src.height) * 0.5f;
    const int64_t radius = static_cast<int64_t>(std::sqrt(static_cast<double>(hw * hw + hh * hh)) + 1.0);
    const int64_t ax = std::max<int64_t>(int64_t{r.x} - radius, clip.x);
    const int64_t ay = std::max<int64_t>(int64_t{r.y} - radius, clip.y);
    const int64_t ax1 = std::min<int64_t>(int64_t{r.x} + radius, int64_t{clip.x} + clip.width);
    const int64_t ay1 = std::min<int64_t>(int64_t{r.y} + radius, int64_t{clip.y} + clip.height);
    if (ax >= ax1 || ay >= ay1)
        return;

    const bool keyed = r.key != kRasterNoKey;
    const uint16_t k = static_cast<uint16_t>(rasterConvertColor(src.format, r.key));
    const double angle = std::isfinite(r.angle) ? static_cast<double>(r.angle) : 0.0;
    // 10-bit fixed-point sine and cosine; source coordinates in 16.16, all modulo 2^32.
    const uint32_t ca = static_cast<uint32_t>(static_cast<int32_t>(std::cos(-angle) * 1024.0));
    const uint32_t sa = static_cast<uint32_t>(static_cast<int32_t>(std::sin(-angle) * 1024.0));
    const uint32_t sw = static_cast<uint32_t>(src.width), sh = static_cast<uint32_t>(src.height);

    std::vector<uint8_t> scratch;
    const uint8_t* sPixels = static_cast<const uint8_t*>(src.pixels);
    ptrdiff_t sPitch = src.pitch;
    const ByteRange sRange = spanOf(sPixels, src.height, src.pitch, int64_t{src.width} * 2);
    const ByteRange dRange = spanOf(static_cast<const uint8_t*>(dst.pixels) + ay * dst.pitch + ax * 2,
                                    ay1 - ay, dst.pitch, (ax1 - ax) * 2);
    if (src.height > 0 && src.width > 0 && overlaps(sRange, dRange)) {
        sPixels = stash(scratch, sPixels, src.height, src.pitch, static_cast<size_t>(src.width) * 2);
        sPitch = static_cast<ptrdiff_t>(src.width) * 2;
    }

    for (int64_t py = ay; py < ay1; ++py) {
        const uint32_t dy = static_cast<uint32_t>(py - r.y) * 64u + 32u;
        const uint32_t dx0 = static_cast<uint32_t>(ax - r.x) * 64u + 32u;
        uint32_t u = ca * dx0 + sa * dy + sw * 32768u;
        uint32_t v = ca * dy - sa * dx0 + sh * 32768u;
        uint16_t* d = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(dst.pixels) + py * dst.pitch) + ax;
        for (int64_t px = ax; px < ax1; ++px, ++d, u += 64u * ca, v -= 64u * sa) {
            const uint32_t col = u >> 16, row = v >> 16;
            if (col < sw && row < sh) {
                const uint16_t p = reinterpret_cast<const uint16_t*>(sPixels + row * sPitch)[col];
                if (!keyed || p != k)
                    *d = p;
            }
        }
    }
}

}  // namespace

void rasterBlitDispatch(RasterBlitRequest& r)
{
    if (!r.destination || !r.source || !rasterBufferUsable(*r.destination))
        return;
    RasterBuffer& dst = *r.destination;
    const RasterBuffer& src = *r.source;
    const bool yuv = src.format == kRasterYuv420;
    if (yuv ? !src.isDrawable() : !rasterBufferUsable(src))
        return;

    const RasterRect whole{0, 0, dst.width, dst.height};
    const RasterRect clip = r.useClip ? rasterIntersectRect(r.clip, whole) : whole;
    if (clip.isEmpty())
        return;

    if (r.transform == kRasterRotateFree) {
        if (!yuv)
            rotatePixels(r, clip);
        return;
    }
    int32_t mode = r.mode;
    // A mask blit without a mask, or a keyed blit without a key, is a plain copy.
    if ((mode == kRasterModeMask && !r.mask) || (mode == kRasterModeKey && r.key == kRasterNoKey))
        mode = kRasterModeCopy;

    // Geometry in 64 bits: positions far outside the surface must clip, not wrap.
    const int64_t x = r.x, y = r.y;
    const int64_t x0 = std::max<int64_t>(x, clip.x);
    const int64_t y0 = std::max<int64_t>(y, clip.y);
    int64_t w = int64_t{clip.x} + clip.width - x0;
    int64_t h = int64_t{clip.y} + clip.height - y0;
    int64_t sx = x0 - x;
    int64_t sy = y0 - y;
    if (w + sx >= src.width)
        w = src.width - sx;
    if (h + sy >= src.height)
        h = src.height - sy;

    if (yuv) {
        if (r.mode == kRasterModeCopy && w > 0 && h > 0)
            yuvPixels(dst, src, static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(sx),
                      static_cast<int32_t>(sy), static_cast<int32_t>(w), static_cast<int32_t>(h));
        return;
    }

    int32_t t = r.transform;
    if (t < kRasterTransformNone || t > kRasterFlip)
        t = kRasterTransformNone;
    int64_t dx0 = x0, dy0 = y0;
    if (t != kRasterTransformNone) {
        const bool turned = t == kRasterRotate90Cw || t == kRasterRotate90Ccw;
        const int64_t bw = turned ? src.height : src.width;
        const int64_t bh = turned ? src.width : src.height;
        const int64_t rx = std::max<int64_t>(x, clip.x), ry = std::max<int64_t>(y, clip.y);
        const int64_t rw = std::min<int64_t>(x + bw, int64_t{clip.x} + clip.width) - rx;
        const int64_t rh = std::min<int64_t>(y + bh, int64_t{clip.y} + clip.height) - ry;
        if (rw <= 0 || rh <= 0)
            return;
        dx0 = rx;
        dy0 = ry;
        w = rw;
        h = rh;
        sx = rx - x;
        sy = ry - y;
        switch (t) {
        case kRasterRotate180:
            sx = x + src.width - rx - rw;
            sy = y + src.height - ry - rh;
            break;
        case kRasterRotate90Cw:
            sx = ry - y;
            sy = x + src.height - rx - rw;
            w = rh;
            h = rw;
            break;
        case kRasterRotate90Ccw:
            sx = y + src.width - ry - rh;
            sy = rx - x;
            w = rh;
            h = rw;
            break;
        case kRasterMirror:
            sx = x + src.width - rx - rw;
            break;
        case kRasterFlip:
            sy = y + src.height - ry - rh;
            break;
        default:
            break;
        }
    }
    if (w <= 0 || h <= 0)
        return;

    const int32_t dBpp = rasterBlitBytesPerPixel(dst.format);
    const int32_t sBpp = rasterBytesPerPixel(src.format);
    const ptrdiff_t pitch = dst.pitch;
    uint8_t* d = static_cast<uint8_t*>(dst.pixels) + dy0 * pitch + dx0 * dBpp;
    const uint8_t* s = static_cast<const uint8_t*>(src.pixels) + sy * src.pitch + sx * sBpp;
    ptrdiff_t stepX = dBpp, stepY = pitch;
    switch (t) {
    case kRasterRotate180:
        d += (h - 1) * pitch + (w - 1) * dBpp;
        stepX = -dBpp;
        stepY = -pitch;
        break;
    case kRasterRotate90Cw:
        d += (h - 1) * dBpp;
        stepX = pitch;
        stepY = -dBpp;
        break;
    case kRasterRotate90Ccw:
        d += (w - 1) * pitch;
        stepX = -pitch;
        stepY = dBpp;
        break;
    case kRasterMirror:
        d += (w - 1) * dBpp;
        stepX = -dBpp;
        break;
    case kRasterFlip:
        d += (h - 1) * pitch;
        stepY = -pitch;
        break;
    default:
        break;
    }
    r.stepX = static_cast<int32_t>(stepX);
    r.stepY = static_cast<int32_t>(stepY);

    RasterBlitJob job;
    job.w = static_cast<int32_t>(w);
    job.h = static_cast<int32_t>(h);
    job.d = d;
    job.stepX = stepX;
    job.stepY = stepY;
    job.s = s;
    job.sPitch = src.pitch;
    job.sFormat = src.format;
    job.dFormat = dst.format;
    job.transform = t;
    job.hasKey = r.key != kRasterNoKey;
    job.key = rasterConvertColor(src.format == kRasterIndex8 ? dst.format : src.format, r.key);
    job.alpha = r.alpha;
    job.color = r.color;
    job.channel = r.channel;

    uint32_t pal32[256];
    uint16_t pal16[256];
    if (src.format == kRasterIndex8) {
        // Indices past the palette's end read as 0 instead of beyond its arrays.
        RasterPalette* palette = r.palette ? r.palette : src.palette;
        if (palette && palette->colors && palette->count > 0) {
            const int32_t n = std::min(palette->count, 256);
            std::fill_n(pal32, 256, 0u);
            std::memcpy(pal32, palette->colors, static_cast<size_t>(n) * 4);
            job.pal32 = pal32;
            if (const auto* cache = static_cast<const uint16_t*>(palette->colorsFor(kRasterRgb565))) {
                std::fill_n(pal16, 256, uint16_t{0});
                std::memcpy(pal16, cache, static_cast<size_t>(n) * 2);
                job.pal16 = pal16;
            }
        }
    }

    // The destination area, to detect a source or mask sharing its pixels.
    const bool turned = t == kRasterRotate90Cw || t == kRasterRotate90Ccw;
    const int64_t boxW = turned ? h : w, boxH = turned ? w : h;
    const ByteRange dRange = spanOf(static_cast<const uint8_t*>(dst.pixels) + dy0 * pitch + dx0 * dBpp, boxH, pitch,
                                    boxW * dBpp);
    std::vector<uint8_t> sourceCopy, maskCopy;
    const size_t sRow = static_cast<size_t>(w) * sBpp;
    if (overlaps(spanOf(s, h, src.pitch, static_cast<int64_t>(sRow)), dRange)) {
        job.s = stash(sourceCopy, s, job.h, src.pitch, sRow);
        job.sPitch = static_cast<ptrdiff_t>(sRow);
    }

    switch (mode) {
    case kRasterModeCopy:
        rasterConvertPixels(job);
        break;
    case kRasterModeKey:
        rasterKeyPixels(job);
        break;
    case kRasterModeAlpha:
        rasterAlphaPixels(job);
        break;
    case kRasterModeTint:
        rasterTintPixels(job);
        break;
    case kRasterModeMask: {
        const RasterBuffer& m = *r.mask;
        job.mFormat = m.format;
        job.mBpp = rasterBytesPerPixel(m.format);
        if (&m == &src) {
            job.m = job.s;
            job.mPitch = job.sPitch;
        } else {
            if (!rasterBufferUsable(m) || job.mBpp == 0 || sx + w > m.width || sy + h > m.height)
                return;
            job.m = static_cast<const uint8_t*>(m.pixels) + sy * m.pitch + sx * job.mBpp;
            job.mPitch = m.pitch;
            const size_t mRow = static_cast<size_t>(w) * job.mBpp;
            if (overlaps(spanOf(job.m, h, m.pitch, static_cast<int64_t>(mRow)), dRange)) {
                job.m = stash(maskCopy, job.m, job.h, m.pitch, mRow);
                job.mPitch = static_cast<ptrdiff_t>(mRow);
            }
        }
        rasterMaskPixels(job);
        break;
    }
    default:
        break;
    }
}

namespace {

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
    if (source->buffer.format == kRasterArgb8888) {
        r.mode = kRasterModeMask;
        r.mask = &source->buffer;
    } else {
        r.mode = kRasterModeAlpha;
    }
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

std::unique_ptr<RasterSurface> rasterCopyTransformed(const RasterSurface* surface, int32_t t,
                                                     RasterAllocator* allocator)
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
    RasterAllocator* owner = allocator ? allocator : surface->allocator;
    RasterBuffer fresh;
    fresh.format = surface->buffer.format;
    sizeFor(surface->buffer, t, fresh.width, fresh.height);
    fresh.valid = 1;
    if (owner->allocatePixels(fresh) == 0)
        return false;
    transformInto(fresh, surface->buffer, t);
    copyPalette(fresh, surface->buffer);
    surface->adopt(fresh, allocator);
    return true;
}

const uint16_t* rasterBlendTable()
{
    static const std::vector<uint16_t> table = [] {
        std::vector<uint16_t> t(65536);
        for (uint32_t a = 0; a < 256; ++a)
            for (uint32_t b = 0; b < 256; ++b)
                t[a * 256 + b] = static_cast<uint16_t>(a * b);
        return t;
    }();
    return table.data();
}
