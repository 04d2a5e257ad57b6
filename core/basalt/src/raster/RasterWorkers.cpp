#include "basalt/src/raster/RasterWorkers.h"

#include "basalt/src/raster/RasterInternal.h"

#include <cstring>
#include <type_traits>

namespace {

template <typename S, typename D, typename F>
RASTER_VECTOR_CLONES void contiguousRows(const uint8_t* srow, ptrdiff_t sPitch, uint8_t* drow, ptrdiff_t dPitch,
                                         int32_t w, int32_t h, F f)
{
    for (int32_t y = 0; y < h; ++y) {
        const S* __restrict s = reinterpret_cast<const S*>(srow);
        D* __restrict d = reinterpret_cast<D*>(drow);
        for (int32_t i = 0; i < w; ++i)
            d[i] = f(s[i], d[i]);
        srow += sPitch;
        drow += dPitch;
    }
}

template <typename S, typename M, typename D, typename F>
RASTER_VECTOR_CLONES void contiguousMaskedRows(const uint8_t* srow, ptrdiff_t sPitch, const uint8_t* mrow,
                                               ptrdiff_t mPitch, uint8_t* drow, ptrdiff_t dPitch, int32_t w,
                                               int32_t h, F f)
{
    for (int32_t y = 0; y < h; ++y) {
        const S* s = reinterpret_cast<const S*>(srow);
        const M* m = reinterpret_cast<const M*>(mrow);
        D* __restrict d = reinterpret_cast<D*>(drow);
        for (int32_t i = 0; i < w; ++i)
            d[i] = f(s[i], m[i], d[i]);
        srow += sPitch;
        mrow += mPitch;
        drow += dPitch;
    }
}

// Mirrored rows: the destination runs backwards from each row start.
template <typename S, typename D, typename F>
RASTER_VECTOR_CLONES void reversedRows(const uint8_t* srow, ptrdiff_t sPitch, uint8_t* drow, ptrdiff_t dPitch,
                                       int32_t w, int32_t h, F f)
{
    for (int32_t y = 0; y < h; ++y) {
        const S* __restrict s = reinterpret_cast<const S*>(srow);
        D* __restrict d = reinterpret_cast<D*>(drow) - (w - 1);
        for (int32_t i = 0; i < w; ++i)
            d[w - 1 - i] = f(s[i], d[w - 1 - i]);
        srow += sPitch;
        drow += dPitch;
    }
}

// Runs f(source pixel, destination pixel) -> new destination pixel over the job.
// Contiguous rows get their own loop so the compiler can vectorise it.
template <typename S, typename D, typename F>
inline void walk(const RasterBlitJob& j, F f)
{
    if (j.stepX == static_cast<ptrdiff_t>(sizeof(D))) {
        contiguousRows<S, D>(j.s, j.sPitch, j.d, j.stepY, j.w, j.h, f);
        return;
    }
    if (j.stepX == -static_cast<ptrdiff_t>(sizeof(D))) {
        reversedRows<S, D>(j.s, j.sPitch, j.d, j.stepY, j.w, j.h, f);
        return;
    }
    const uint8_t* srow = j.s;
    uint8_t* drow = j.d;
    for (int32_t y = 0; y < j.h; ++y) {
        const S* s = reinterpret_cast<const S*>(srow);
        uint8_t* dp = drow;
        for (int32_t i = 0; i < j.w; ++i, dp += j.stepX) {
            D* d = reinterpret_cast<D*>(dp);
            *d = f(s[i], *d);
        }
        srow += j.sPitch;
        drow += j.stepY;
    }
}

// As walk, with the mask pixel as a third input.
template <typename S, typename M, typename D, typename F>
inline void walkMasked(const RasterBlitJob& j, F f)
{
    if (j.stepX == static_cast<ptrdiff_t>(sizeof(D))) {
        contiguousMaskedRows<S, M, D>(j.s, j.sPitch, j.m, j.mPitch, j.d, j.stepY, j.w, j.h, f);
        return;
    }
    const uint8_t* srow = j.s;
    const uint8_t* mrow = j.m;
    uint8_t* drow = j.d;
    for (int32_t y = 0; y < j.h; ++y) {
        const S* s = reinterpret_cast<const S*>(srow);
        const M* m = reinterpret_cast<const M*>(mrow);
        uint8_t* dp = drow;
        for (int32_t i = 0; i < j.w; ++i, dp += j.stepX) {
            D* d = reinterpret_cast<D*>(dp);
            *d = f(s[i], m[i], *d);
        }
        srow += j.sPitch;
        mrow += j.mPitch;
        drow += j.stepY;
    }
}

template <typename T>
void copySame(const RasterBlitJob& j)
{
    walk<T, T>(j, [](T s, T) { return s; });
}

}  // namespace

void rasterConvertPixels(const RasterBlitJob& j)
{
    const int32_t sf = j.sFormat, df = j.dFormat;
    if (sf == df) {
        const int32_t bpp = rasterBytesPerPixel(sf);
        if (j.transform == kRasterTransformNone) {
            const size_t row = static_cast<size_t>(j.w) * bpp;
            if (j.sPitch == static_cast<ptrdiff_t>(row) && j.stepY == static_cast<ptrdiff_t>(row)) {
                std::memcpy(j.d, j.s, row * j.h);
                return;
            }
            const uint8_t* s = j.s;
            uint8_t* d = j.d;
            for (int32_t y = 0; y < j.h; ++y, s += j.sPitch, d += j.stepY)
                std::memcpy(d, s, row);
            return;
        }
        switch (bpp) {
        case 1: copySame<uint8_t>(j); break;
        case 2: copySame<uint16_t>(j); break;
        case 4: copySame<uint32_t>(j); break;
        default: break;
        }
        return;
    }
    if (sf == kRasterArgb8888 && df == kRasterRgb565) {
        walk<uint32_t, uint16_t>(j, [](uint32_t p, uint16_t) { return rasterArgbTo565(p); });
    } else if (sf == kRasterRgb565 && df == kRasterArgb8888) {
        walk<uint16_t, uint32_t>(j, [](uint16_t p, uint32_t) { return raster565ToArgb(p); });
    } else if (sf == kRasterRgb565 && df == kRasterRgba8888) {
        walk<uint16_t, uint32_t>(j, [](uint16_t p, uint32_t) {
            const uint32_t q = p;
            return ((q >> 11) << 27) | (((q >> 5) & 0x3F) << 18) | ((q & 0x1F) << 11) | 0xFFu;
        });
    } else if (sf == kRasterRgb565 && df == kRasterBgr888) {
        const uint8_t* srow = j.s;
        uint8_t* drow = j.d;
        for (int32_t y = 0; y < j.h; ++y, srow += j.sPitch, drow += j.stepY) {
            const uint16_t* s = reinterpret_cast<const uint16_t*>(srow);
            uint8_t* d = drow;
            for (int32_t i = 0; i < j.w; ++i, d += j.stepX) {
                const uint32_t p = s[i];
                d[0] = static_cast<uint8_t>((p & 0x1F) << 3);
                d[1] = static_cast<uint8_t>(((p >> 5) & 0x3F) << 2);
                d[2] = static_cast<uint8_t>((p >> 11) << 3);
            }
        }
    } else if (sf == kRasterIndex8 && df == kRasterArgb8888) {
        const uint32_t* pal = j.pal32;
        if (pal)
            walk<uint8_t, uint32_t>(j, [pal](uint8_t p, uint32_t) { return pal[p]; });
    } else if (sf == kRasterIndex8 && df == kRasterRgb565) {
        const uint16_t* pal = j.pal16;
        if (pal)
            walk<uint8_t, uint16_t>(j, [pal](uint8_t p, uint16_t) { return pal[p]; });
    } else if (sf == kRasterRgb565 && df == kRasterRgb565Swapped) {
        walk<uint16_t, uint16_t>(j, [](uint16_t p, uint16_t) { return static_cast<uint16_t>((p >> 8) | (p << 8)); });
    } else if (sf == kRasterRgb565 && df == kRasterRgb555) {
        walk<uint16_t, uint16_t>(j, [](uint16_t p, uint16_t) {
            return static_cast<uint16_t>((p & 0x1F) | ((p >> 6) << 5));
        });
    }
}

void rasterKeyPixels(const RasterBlitJob& j)
{
    const int32_t sf = j.sFormat, df = j.dFormat;
    const uint32_t k = j.key;
    if (sf == df) {
        const int32_t bpp = rasterBytesPerPixel(sf);
        if (bpp == 2) {
            const uint16_t k16 = static_cast<uint16_t>(k);
            walk<uint16_t, uint16_t>(j, [k16](uint16_t s, uint16_t d) { return s == k16 ? d : s; });
        } else if (bpp == 4) {
            walk<uint32_t, uint32_t>(j, [k](uint32_t s, uint32_t d) { return s == k ? d : s; });
        }
        return;
    }
    if (sf == kRasterArgb8888 && df == kRasterRgb565) {
        walk<uint32_t, uint16_t>(j, [k](uint32_t s, uint16_t d) { return s == k ? d : rasterArgbTo565(s); });
    } else if (sf == kRasterRgb565 && df == kRasterArgb8888) {
        walk<uint16_t, uint32_t>(j, [k](uint16_t s, uint32_t d) { return s == k ? d : raster565ToArgb(s); });
    } else if (sf == kRasterIndex8 && df == kRasterArgb8888) {
        const uint32_t* pal = j.pal32;
        if (pal)
            walk<uint8_t, uint32_t>(j, [pal, k](uint8_t s, uint32_t d) { return pal[s] == k ? d : pal[s]; });
    } else if (sf == kRasterIndex8 && df == kRasterRgb565) {
        const uint16_t* pal = j.pal16;
        if (pal)
            walk<uint8_t, uint16_t>(j, [pal, k](uint8_t s, uint16_t d) { return pal[s] == k ? d : pal[s]; });
    }
}

void rasterAlphaPixels(const RasterBlitJob& j)
{
    const uint32_t a = j.alpha;
    if (a == 0 || j.dFormat != kRasterRgb565)
        return;
    const uint32_t k = j.key;
    // Specialised on the key and on full weight so each inner loop stays branch-free.
    auto run = [&](auto keyed, auto full) {
        auto pixel = [a, k](uint32_t t, uint16_t d) -> uint16_t {
            if (decltype(keyed)::value && t == k)
                return d;
            if (decltype(full)::value)
                return static_cast<uint16_t>(t);
            return rasterBlend565(d, red8(t), green8(t), blue8(t), a);
        };
        if (j.sFormat == kRasterRgb565) {
            walk<uint16_t, uint16_t>(j, pixel);
        } else if (j.sFormat == kRasterIndex8 && j.pal16) {
            const uint16_t* pal = j.pal16;
            walk<uint8_t, uint16_t>(j, [pal, pixel](uint8_t s, uint16_t d) { return pixel(pal[s], d); });
        }
    };
    using Yes = std::true_type;
    using No = std::false_type;
    if (j.hasKey)
        a == 255 ? run(Yes{}, Yes{}) : run(Yes{}, No{});
    else
        a == 255 ? run(No{}, Yes{}) : run(No{}, No{});
}

void rasterTintPixels(const RasterBlitJob& j)
{
    if (j.dFormat != kRasterRgb565)
        return;
    const uint32_t c = j.color;
    const uint16_t t = static_cast<uint16_t>(rasterConvertColor(kRasterRgb565, c));
    const uint32_t cr = (c >> 16) & 0xFF, cg = (c >> 8) & 0xFF, cb = c & 0xFF;
    auto paint = [=](uint32_t v, uint32_t full, uint16_t d) -> uint16_t {
        if (v == 0)
            return d;
        if (v >= full)
            return t;
        return rasterBlend565(d, cr, cg, cb, v);
    };
    const int32_t ch = j.channel;
    if (j.sFormat == kRasterRgb565) {
        if (ch == 0)
            walk<uint16_t, uint16_t>(j, [paint](uint16_t p, uint16_t d) { return paint(red8(p), 0xF8, d); });
        else if (ch == 1)
            walk<uint16_t, uint16_t>(j, [paint](uint16_t p, uint16_t d) { return paint(green8(p), 0xFC, d); });
        else if (ch == 2)
            walk<uint16_t, uint16_t>(j, [paint](uint16_t p, uint16_t d) { return paint(blue8(p), 0xF8, d); });
    } else if (j.sFormat == kRasterArgb8888) {
        const int shift = ch == 0 ? 16 : ch == 1 ? 8 : ch == 3 ? 24 : 0;
        walk<uint32_t, uint16_t>(j, [paint, shift](uint32_t p, uint16_t d) { return paint((p >> shift) & 0xFF, 255, d); });
    } else if (j.sFormat == kRasterAlpha8) {
        walk<uint8_t, uint16_t>(j, [paint](uint8_t p, uint16_t d) { return paint(p, 255, d); });
    }
}

void rasterMaskPixels(const RasterBlitJob& j)
{
    if (!j.d || !j.s || !j.m)
        return;
    const uint32_t k = j.key;
    const RasterPixelFormat& mf = rasterPixelFormat(j.mFormat);
    using Yes = std::true_type;
    using No = std::false_type;
    if (mf.hasAlpha) {
        if (j.sFormat != kRasterArgb8888 || j.dFormat != kRasterRgb565)
            return;
        const uint16_t a = static_cast<uint16_t>(j.alpha);
        const int shift = mf.alphaBitPosition;   // byte of the mask pixel holding the weight
        // Specialised on the key and on a constant weight below 255 so each inner loop stays branch-free.
        auto run = [&](auto keyed, auto scaled) {
            auto pixel = [a, k](uint32_t s, uint16_t cover, uint16_t d) -> uint16_t {
                if (decltype(scaled)::value)
                    cover = static_cast<uint16_t>(static_cast<uint16_t>(a * cover) >> 8);
                if (cover == 0 || (decltype(keyed)::value && s == k))
                    return d;
                if (cover == 255)
                    return rasterArgbTo565(s);
                return rasterBlend565(d, (s >> 16) & 0xFF, (s >> 8) & 0xFF, s & 0xFF, cover);
            };
            if (mf.bytesPerPixel == 4 && shift == 24)
                walkMasked<uint32_t, uint32_t, uint16_t>(
                    j, [pixel](uint32_t s, uint32_t m, uint16_t d) { return pixel(s, static_cast<uint16_t>(m >> 24), d); });
            else if (mf.bytesPerPixel == 4)
                walkMasked<uint32_t, uint32_t, uint16_t>(j, [pixel, shift](uint32_t s, uint32_t m, uint16_t d) {
                    return pixel(s, static_cast<uint16_t>((m >> shift) & 0xFF), d);
                });
            else if (mf.bytesPerPixel == 1)
                walkMasked<uint32_t, uint8_t, uint16_t>(j, [pixel](uint32_t s, uint8_t m, uint16_t d) { return pixel(s, m, d); });
        };
        if (j.hasKey)
            a == 255 ? run(Yes{}, No{}) : run(Yes{}, Yes{});
        else
            a == 255 ? run(No{}, No{}) : run(No{}, Yes{});
        return;
    }
    if (j.mFormat != kRasterRgb565 || j.sFormat != kRasterRgb565 || j.dFormat != kRasterRgb565)
        return;
    auto run = [&](auto keyed) {
        walkMasked<uint16_t, uint16_t, uint16_t>(j, [k](uint16_t s, uint16_t m, uint16_t d) -> uint16_t {
            const uint16_t cover = (m >> 3) & 0xFC;
            if (cover == 0 || (decltype(keyed)::value && s == k))
                return d;
            return rasterBlend565(d, red8(s), green8(s), blue8(s), cover);
        });
    };
    j.hasKey ? run(Yes{}) : run(No{});
}
