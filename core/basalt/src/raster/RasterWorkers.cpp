/*
 * Moves the pixels of the blits: copies, format conversions, colour keys, constant alpha, tints
 * and masks. rasterFindBlitPath turns an operation and its formats into a row of kPaths, whose
 * function runs over one RasterBlitJob. Most of these functions supply just a per-pixel lambda,
 * which walk or walkMasked applies with a loop chosen by the destination step. Untransformed
 * copies and packed indexed rows bypass the walks. Transforms reach the lambdas only through stepX
 * and stepY, so pixel code need not know about them.
 */
#include "basalt/src/raster/RasterWorkers.h"

#include "basalt/src/raster/RasterIndexed.h"
#include "basalt/src/raster/RasterInternal.h"

#include <array>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace {

// Source and destination rows must not overlap, because __restrict lets the compiler reorder the
// reads and writes within a row. Pitches are signed, so a destination filled from the bottom up
// can use this loop too.
template <typename S, typename D, typename F>
RASTER_VECTOR_CLONES void contiguousRows(
    const uint8_t* srow, ptrdiff_t sPitch, uint8_t* drow, ptrdiff_t dPitch, int32_t w, int32_t h, F f)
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

// Source and mask may share memory, as both are only read; the destination must overlap neither.
template <typename S, typename M, typename D, typename F>
RASTER_VECTOR_CLONES void contiguousMaskedRows(const uint8_t* srow, ptrdiff_t sPitch, const uint8_t* mrow,
    ptrdiff_t mPitch, uint8_t* drow, ptrdiff_t dPitch, int32_t w, int32_t h, F f)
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
RASTER_VECTOR_CLONES void reversedRows(
    const uint8_t* srow, ptrdiff_t sPitch, uint8_t* drow, ptrdiff_t dPitch, int32_t w, int32_t h, F f)
{
    for (int32_t y = 0; y < h; ++y) {
        const S* __restrict s = reinterpret_cast<const S*>(srow);
        // drow addresses the pixel that receives s[0], the rightmost one. Stepping back w - 1
        // pixels gives the lowest address of the row, so the loop can index upwards from a fixed
        // base: with w = 4, s[0] goes to d[3] and s[3] to d[0].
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
    // stepX is the distance in bytes, not pixels, between the destinations of two neighbouring
    // source pixels, hence the comparison with sizeof(D).
    if (j.stepX == static_cast<ptrdiff_t>(sizeof(D))) {
        contiguousRows<S, D>(j.s, j.sPitch, j.d, j.stepY, j.w, j.h, f);
        return;
    }
    if (j.stepX == -static_cast<ptrdiff_t>(sizeof(D))) {
        reversedRows<S, D>(j.s, j.sPitch, j.d, j.stepY, j.w, j.h, f);
        return;
    }
    // Any other step lands here, such as a whole destination pitch, which lays a source row along
    // a column. The destination pointer therefore moves in bytes and is cast anew for each pixel.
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
    // There is no separate mirrored loop here, so a step of -sizeof(D) also takes this path. The
    // mask is read in step with the source, not the destination: m[i] belongs to s[i] whatever the
    // transform, and only its pitch is its own.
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

using Yes = std::true_type;
using No = std::false_type;

// ---- Copies and format conversions

// Untransformed rows are copied as blocks: one block for the whole area when
// both sides are packed.
void copyRows(const RasterBlitJob& j, size_t rowBytes)
{
    // Equal pitches and row size mean there are no gaps between rows: a packed 100 x 50 RGB565 job
    // is one copy of 200 * 50 = 10000 bytes. With padding, or a negative step, each row must be
    // copied alone so that bytes outside the area stay untouched.
    if (j.sPitch == static_cast<ptrdiff_t>(rowBytes) && j.stepY == static_cast<ptrdiff_t>(rowBytes)) {
        std::memcpy(j.d, j.s, rowBytes * j.h);
        return;
    }
    const uint8_t* s = j.s;
    uint8_t* d = j.d;
    for (int32_t y = 0; y < j.h; ++y, s += j.sPitch, d += j.stepY)
        std::memcpy(d, s, rowBytes);
}

// Transformed rows go through the pixel walk, whose short-row loops beat a
// memcpy call per row.
template <typename T>
void copySame(const RasterBlitJob& j)
{
    // copyRows never looks at stepX, so it is right only while pixels run forwards side by side.
    if (j.transform == kRasterTransformNone)
        copyRows(j, static_cast<size_t>(j.w) * sizeof(T));
    else
        walk<T, T>(j, [](T s, T) { return s; });
}

// 24-bit pixels have no per-pixel walk: only untransformed copies draw.
void copyBgr888(const RasterBlitJob& j)
{
    if (j.transform == kRasterTransformNone)
        copyRows(j, static_cast<size_t>(j.w) * 3);
}

void argbTo565(const RasterBlitJob& j)
{
    walk<uint32_t, uint16_t>(j, [](uint32_t p, uint16_t) { return rasterArgbTo565(p); });
}

void rgb565ToArgb(const RasterBlitJob& j)
{
    walk<uint16_t, uint32_t>(j, [](uint16_t p, uint32_t) { return raster565ToArgb(p); });
}

void rgb565ToRgba(const RasterBlitJob& j)
{
    // Each channel is moved to the top of its byte and the low bits stay 0, so 0xFFFF becomes
    // 0xF8FCF8FF; alpha is always full.
    walk<uint16_t, uint32_t>(j, [](uint16_t p, uint32_t) {
        const uint32_t q = p;
        return ((q >> 11) << 27) | (((q >> 5) & 0x3F) << 18) | ((q & 0x1F) << 11) | 0xFFu;
    });
}

void rgb565ToBgr888(const RasterBlitJob& j)
{
    const uint8_t* srow = j.s;
    uint8_t* drow = j.d;
    // A three-byte pixel has no integer type for walk to use, so the loop is written out. It
    // follows stepX and stepY, so transformed jobs draw here, unlike in copyBgr888.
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
}

void rgb565ToSwapped(const RasterBlitJob& j)
{
    // The shifts are done in int, and the cast drops what p << 8 pushes above bit 15: 0x1234
    // becomes 0x3412.
    walk<uint16_t, uint16_t>(j, [](uint16_t p, uint16_t) { return static_cast<uint16_t>((p >> 8) | (p << 8)); });
}

void rgb565To555(const RasterBlitJob& j)
{
    // Shifting right by 6 drops blue and the lowest green bit; shifting back by 5 closes the gap
    // and leaves bit 15 clear. 0xFFFF becomes 0x7FFF.
    walk<uint16_t, uint16_t>(
        j, [](uint16_t p, uint16_t) { return static_cast<uint16_t>((p & 0x1F) | ((p >> 6) << 5)); });
}

// An indexed source's palette as destination pixels: its 32-bit colours, or its RGB565 cache.
template <typename D>
const D* paletteAs(const RasterBlitJob& j)
{
    if constexpr (sizeof(D) == 4)
        return j.pal32;
    else
        return j.pal16;
}

// Rows whose pixels land side by side go to the indexed kernels (RasterIndexed.h).
template <typename D>
bool packedRows(const RasterBlitJob& j, const D* pal, RasterIndexRows<D>& rows)
{
    // False leaves rows untouched and sends the caller to walk. The keys are not set here, so
    // keyIndexTo can fill them in beforehand.
    if (j.stepX != static_cast<ptrdiff_t>(sizeof(D)))
        return false;
    rows.s = j.s;
    rows.sPitch = j.sPitch;
    rows.d = reinterpret_cast<D*>(j.d);
    rows.dPitch = j.stepY;
    rows.w = j.w;
    rows.h = j.h;
    rows.palette = pal;
    return true;
}

template <typename D>
void indexTo(const RasterBlitJob& j)
{
    const D* pal = paletteAs<D>(j);
    // Without a palette no index has a colour, so the destination is left as it was.
    if (!pal)
        return;
    RasterIndexRows<D> rows;
    // The test also fills rows, so it must run before either kernel is called.
    if (!packedRows(j, pal, rows))
        walk<uint8_t, D>(j, [pal](uint8_t p, D) { return pal[p]; });
    else if constexpr (sizeof(D) == 2)
        rasterIndexKernels().copy16(rows);
    else
        rasterIndexKernels().copy32(rows);
}

// ---- Colour key: source pixels equal to the key leave the destination

template <typename T>
void keySame(const RasterBlitJob& j)
{
    // The key must be a pixel value in the source's own format; for 16-bit pixels only its low 16
    // bits count. A 32-bit key has to match in alpha as well, so 0xFFFF00FF does not hold back
    // 0x00FF00FF.
    const T k = static_cast<T>(j.key);
    walk<T, T>(j, [k](T s, T d) { return s == k ? d : s; });
}

void keyArgbTo565(const RasterBlitJob& j)
{
    const uint32_t k = j.key;
    // The comparison uses the unconverted source, so colours that would fall together in RGB565
    // are still told apart.
    walk<uint32_t, uint16_t>(j, [k](uint32_t s, uint16_t d) { return s == k ? d : rasterArgbTo565(s); });
}

void key565ToArgb(const RasterBlitJob& j)
{
    // The key is not cut to 16 bits as in keySame, so one above 0xFFFF matches no pixel.
    const uint32_t k = j.key;
    walk<uint16_t, uint32_t>(j, [k](uint16_t s, uint32_t d) { return s == k ? d : raster565ToArgb(s); });
}

// The key is compared with the palette entries, in the destination's format. The
// kernels compare each index with the few whose entry has the key's colour, which
// the dispatcher has found.
template <typename D>
void keyIndexTo(const RasterBlitJob& j)
{
    const uint32_t k = j.key;
    const D* pal = paletteAs<D>(j);
    if (!pal)
        return;
    const RasterIndexKernels& kernels = rasterIndexKernels();
    RasterIndexRows<D> rows;
    rows.keys = j.indexKeys;
    // With no matching entry nothing can be held back, so a plain copy does; indexKeys must
    // therefore be filled in before this runs, or the key is ignored. Too many matches, or a step
    // the kernels cannot take, falls back to comparing each looked-up colour with the key, which
    // needs no list.
    if (rows.keys.count == 0) {
        indexTo<D>(j);
    } else if (rows.keys.count > kRasterMostIndexKeys || !packedRows(j, pal, rows)) {
        walk<uint8_t, D>(j, [pal, k](uint8_t s, D d) { return pal[s] == k ? d : pal[s]; });
    } else if constexpr (sizeof(D) == 2) {
        kernels.key16(rows);
    } else {
        kernels.key32(rows);
    }
}

// ---- Constant alpha into RGB565

// Source pixels, read as RGB565 through toRgb565, at the job's weight.
// Specialised on the key and on full weight so each inner loop stays branch-free.
template <typename S, typename ToRgb565>
void alphaInto565(const RasterBlitJob& j, ToRgb565 toRgb565)
{
    const uint32_t a = j.alpha;
    if (a == 0)
        return;
    const uint32_t k = j.key;
    // keyed and full are empty tags whose type carries the answer, so the tests on them are
    // settled at compile time and one lambda yields four separate loops.
    auto run = [&](auto keyed, auto full) {
        walk<S, uint16_t>(j, [a, k, toRgb565](S s, uint16_t d) -> uint16_t {
            const uint32_t t = toRgb565(s);
            // t is already RGB565, so for an indexed source the key is compared with the palette
            // colour, not with the index.
            if (decltype(keyed)::value && t == k)
                return d;
            // Full weight skips the blend, so the source value arrives exactly.
            if (decltype(full)::value)
                return static_cast<uint16_t>(t);
            return rasterBlend565(d, red8(t), green8(t), blue8(t), a);
        });
    };
    if (j.hasKey)
        a == 255 ? run(Yes {}, Yes {}) : run(Yes {}, No {});
    else
        a == 255 ? run(No {}, Yes {}) : run(No {}, No {});
}

void alpha565(const RasterBlitJob& j)
{
    alphaInto565<uint16_t>(j, [](uint16_t p) { return uint32_t {p}; });
}

void alphaIndexTo565(const RasterBlitJob& j)
{
    if (const uint16_t* pal = j.pal16)
        alphaInto565<uint8_t>(j, [pal](uint8_t p) { return uint32_t {pal[p]}; });
}

// ---- Tint: the job's colour painted with a coverage read from each source pixel

// coverage(pixel) gives 0..255; at Full or above the colour is written whole.
template <uint32_t Full, typename S, typename Coverage>
void tintInto565(const RasterBlitJob& j, Coverage coverage)
{
    const uint32_t c = j.color;
    // The colour is converted once, ahead of the loop, for pixels of full coverage; the separate
    // 8-bit channels serve the blend. Its alpha byte plays no part, as coverage alone sets the
    // weight.
    const uint16_t t = static_cast<uint16_t>(rasterConvertColor(kRasterRgb565, c));
    const uint32_t cr = (c >> 16) & 0xFF, cg = (c >> 8) & 0xFF, cb = c & 0xFF;
    auto paint = [=](uint32_t v, uint16_t d) -> uint16_t {
        if (v == 0)
            return d;
        if (v >= Full)
            return t;
        return rasterBlend565(d, cr, cg, cb, v);
    };
    walk<S, uint16_t>(j, [paint, coverage](S p, uint16_t d) { return paint(coverage(p), d); });
}

void tint565(const RasterBlitJob& j)
{
    // A 5-bit channel shifted to the top of a byte reaches 31 * 8 = 248 (0xF8) and 6-bit green 63
    // * 4 = 252 (0xFC). With 255 as the threshold, such a full channel would still be blended. A
    // channel outside 0..2 draws nothing.
    if (j.channel == 0)
        tintInto565<0xF8, uint16_t>(j, [](uint16_t p) { return red8(p); });
    else if (j.channel == 1)
        tintInto565<0xFC, uint16_t>(j, [](uint16_t p) { return green8(p); });
    else if (j.channel == 2)
        tintInto565<0xF8, uint16_t>(j, [](uint16_t p) { return blue8(p); });
}

void tintArgb(const RasterBlitJob& j)
{
    const int ch = j.channel;
    // Channel 3 reads alpha, and any value other than 0, 1 or 3 reads blue, whereas tint565
    // ignores values it does not know.
    const int shift = ch == 0 ? 16 : ch == 1 ? 8 : ch == 3 ? 24 : 0;
    tintInto565<255, uint32_t>(j, [shift](uint32_t p) { return (p >> shift) & 0xFF; });
}

void tintAlpha8(const RasterBlitJob& j)
{
    tintInto565<255, uint8_t>(j, [](uint8_t p) { return uint32_t {p}; });
}

// ---- Per-pixel weight from a mask

// ARGB source into RGB565 weighted by the byte coverage(mask pixel) reads,
// scaled by the job's alpha when that is below 255. Specialised on the key and
// on the scaling so each inner loop stays branch-free.
template <typename M, typename Coverage>
void maskArgbTo565(const RasterBlitJob& j, Coverage coverage)
{
    const uint16_t a = static_cast<uint16_t>(j.alpha);
    const uint32_t k = j.key;
    auto run = [&](auto keyed, auto scaled) {
        auto pixel = [a, k](uint32_t s, uint16_t cover, uint16_t d) -> uint16_t {
            // With alpha up to 254 the product is at most 254 * 255 = 64770, so it fits 16 bits.
            // Dividing by 256 rounds down: alpha 128 with cover 255 gives 127. The result peaks at
            // 253, so the full copy below is reached only in the unscaled loops, which is why
            // alpha 255 must not be scaled.
            if (decltype(scaled)::value)
                cover = static_cast<uint16_t>(static_cast<uint16_t>(a * cover) >> 8);
            // This also covers a job alpha of 0, which scales every cover to 0, so no early return
            // is needed.
            if (cover == 0 || (decltype(keyed)::value && s == k))
                return d;
            if (cover == 255)
                return rasterArgbTo565(s);
            // The weight is cover alone; the source pixel's own alpha byte is not used in the
            // blend.
            return rasterBlend565(d, (s >> 16) & 0xFF, (s >> 8) & 0xFF, s & 0xFF, cover);
        };
        walkMasked<uint32_t, M, uint16_t>(
            j, [pixel, coverage](uint32_t s, M m, uint16_t d) { return pixel(s, coverage(m), d); });
    };
    if (j.hasKey)
        a == 255 ? run(Yes {}, No {}) : run(Yes {}, Yes {});
    else
        a == 255 ? run(No {}, No {}) : run(No {}, Yes {});
}

void maskByArgb(const RasterBlitJob& j)
{
    // Only the mask's alpha counts, and it sits in the top byte: 0x80FFFFFF weighs 128.
    maskArgbTo565<uint32_t>(j, [](uint32_t m) { return static_cast<uint16_t>(m >> 24); });
}

void maskByRgba(const RasterBlitJob& j)
{
    // Here alpha is the low byte, so the same weight of 128 comes from 0xFFFFFF80.
    maskArgbTo565<uint32_t>(j, [](uint32_t m) { return static_cast<uint16_t>(m & 0xFF); });
}

void maskByAlpha8(const RasterBlitJob& j)
{
    maskArgbTo565<uint8_t>(j, [](uint8_t m) { return uint16_t {m}; });
}

// An RGB565 mask weighs by its green (0..252), so the full copy is never reached.
void maskBy565(const RasterBlitJob& j)
{
    const uint32_t k = j.key;
    auto run = [&](auto keyed) {
        walkMasked<uint16_t, uint16_t, uint16_t>(j, [k](uint16_t s, uint16_t m, uint16_t d) -> uint16_t {
            // Green's bits 5-10 move to bits 2-7, and 0xFC clears the neighbouring red and blue
            // bits: 0x07E0 gives 252.
            const uint16_t cover = (m >> 3) & 0xFC;
            if (cover == 0 || (decltype(keyed)::value && s == k))
                return d;
            return rasterBlend565(d, red8(s), green8(s), blue8(s), cover);
        });
    };
    j.hasKey ? run(Yes {}) : run(No {});
}

// ---- The table

constexpr int32_t kNone = kRasterFormatNone;
// Short names for the rows below, which read as operation, source, destination and mask format,
// then function. kNone in the mask place marks a path that takes no mask.
constexpr int32_t kCopy = kRasterModeCopy, kKey = kRasterModeKey, kAlpha = kRasterModeAlpha;
constexpr int32_t kTint = kRasterModeTint, kMask = kRasterModeMask;
constexpr int32_t k565 = kRasterRgb565, kArgb = kRasterArgb8888, kRgba = kRasterRgba8888;
constexpr int32_t kA8 = kRasterAlpha8, kI8 = kRasterIndex8, kBgr = kRasterBgr888;
constexpr int32_t kSwapped = kRasterRgb565Swapped, k555 = kRasterRgb555;

// A combination missing here draws nothing.
constexpr RasterBlitPath kPaths[] = {
    {kCopy, k565, k565, kNone, copySame<uint16_t>},
    {kCopy, kArgb, kArgb, kNone, copySame<uint32_t>},
    {kCopy, kA8, kA8, kNone, copySame<uint8_t>},
    {kCopy, kBgr, kBgr, kNone, copyBgr888},
    {kCopy, kI8, kI8, kNone, copySame<uint8_t>},
    {kCopy, kSwapped, kSwapped, kNone, copySame<uint16_t>},
    {kCopy, kRgba, kRgba, kNone, copySame<uint32_t>},
    {kCopy, kArgb, k565, kNone, argbTo565},
    {kCopy, k565, kArgb, kNone, rgb565ToArgb},
    {kCopy, k565, kRgba, kNone, rgb565ToRgba},
    {kCopy, k565, kBgr, kNone, rgb565ToBgr888},
    {kCopy, k565, kSwapped, kNone, rgb565ToSwapped},
    {kCopy, k565, k555, kNone, rgb565To555},
    {kCopy, kI8, kArgb, kNone, indexTo<uint32_t>},
    {kCopy, kI8, k565, kNone, indexTo<uint16_t>},

    {kKey, k565, k565, kNone, keySame<uint16_t>},
    {kKey, kSwapped, kSwapped, kNone, keySame<uint16_t>},
    {kKey, kArgb, kArgb, kNone, keySame<uint32_t>},
    {kKey, kRgba, kRgba, kNone, keySame<uint32_t>},
    {kKey, kArgb, k565, kNone, keyArgbTo565},
    {kKey, k565, kArgb, kNone, key565ToArgb},
    {kKey, kI8, kArgb, kNone, keyIndexTo<uint32_t>},
    {kKey, kI8, k565, kNone, keyIndexTo<uint16_t>},

    {kAlpha, k565, k565, kNone, alpha565},
    {kAlpha, kI8, k565, kNone, alphaIndexTo565},

    {kTint, k565, k565, kNone, tint565},
    {kTint, kArgb, k565, kNone, tintArgb},
    {kTint, kA8, k565, kNone, tintAlpha8},

    {kMask, kArgb, k565, kArgb, maskByArgb},
    {kMask, kArgb, k565, kRgba, maskByRgba},
    {kMask, kArgb, k565, kA8, maskByAlpha8},
    {kMask, k565, k565, k565, maskBy565},
};

// Operation and format ids are small, so the table is indexed once, at compile time.
constexpr int32_t kOperations = 5;  // modes 0..4
// A row with a format id of 10 or more does not compile until this is raised. The index grows with
// its cube: 5 * 10 * 10 * 10 = 5000 one-byte slots.
constexpr int32_t kFormats = 10;  // format ids 0..9

constexpr bool inRange(int32_t v, int32_t count)
{
    // A negative value turns into a huge unsigned one, so a single comparison checks both ends.
    return static_cast<uint32_t>(v) < static_cast<uint32_t>(count);
}

constexpr size_t slotOf(int32_t operation, int32_t source, int32_t destination, int32_t mask)
{
    // Treats the four ids as digits of one number, so distinct combinations get distinct slots as
    // long as each id is in range: operation 1, mask 0, source 2, destination 1 gives 1021. Ids
    // must be checked first, since 10 in one place would run into the next.
    return ((static_cast<size_t>(operation) * kFormats + mask) * kFormats + source) * kFormats + destination;
}

// Entry = row number + 1; 0 means no path.
constexpr auto kSlots = [] {
    std::array<uint8_t, kOperations * kFormats * kFormats * kFormats> slots {};
    // Row number + 1 has to fit in a uint8_t.
    static_assert(std::size(kPaths) < 255);
    for (size_t i = 0; i < std::size(kPaths); ++i) {
        const RasterBlitPath& p = kPaths[i];
        // Reaching a throw during constant evaluation is a compile error, so a bad row stops the
        // build and the check costs nothing at run time.
        if (!inRange(p.operation, kOperations) || !inRange(p.source, kFormats) || !inRange(p.destination, kFormats)
            || !inRange(p.mask, kFormats))
            throw "a path outside the index";
        uint8_t& slot = slots[slotOf(p.operation, p.source, p.destination, p.mask)];
        // Without this test a second row for the same combination would silently replace the
        // first.
        if (slot != 0)
            throw "two paths for one combination";
        slot = static_cast<uint8_t>(i + 1);
    }
    return slots;
}();

}  // namespace

std::span<const RasterBlitPath> rasterBlitPaths()
{
    // The span views a constant table with static lifetime, so it stays valid and its rows keep
    // the order written above.
    return kPaths;
}

const RasterBlitPath* rasterFindBlitPath(int32_t operation, int32_t source, int32_t destination, int32_t mask)
{
    // Ids outside the index must be turned away before slotOf, and they get the same null answer
    // as a combination with no path.
    if (!inRange(operation, kOperations) || !inRange(source, kFormats) || !inRange(destination, kFormats)
        || !inRange(mask, kFormats))
        return nullptr;
    const uint8_t slot = kSlots[slotOf(operation, source, destination, mask)];
    // Undoes the + 1 with which the slots were filled.
    return slot ? &kPaths[slot - 1] : nullptr;
}
