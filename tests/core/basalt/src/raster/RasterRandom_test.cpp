// Many random blits and shapes folded into one hash each: any change to a
// single pixel of any mode, transform, format pair or clip changes the hash.

#include "RasterTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace rastertest;

namespace {

// Draws long runs of pseudo-random blits and shapes and folds the resulting pixels into one number
// for each test. A seeded generator decides everything: sizes, formats, pixels, clips, positions
// and which call to make. Each iteration hashes its number and then the destination, and the final
// hash is compared with a constant. The calls share one random stream, so adding, removing or
// reordering a single draw changes all that follow it and the pinned value with them.
struct Rng {
    uint64_t state;
    uint64_t next()
    {
        // This is the SplitMix64 step. It uses only unsigned 64-bit arithmetic, which wraps by
        // definition, so a seed gives the same sequence with every compiler.
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Both ends are included: range(-4, 20) has 25 possible results. hi must not be below lo, as
    // hi one less than lo would divide by zero.
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1)); }
    uint32_t u32() { return static_cast<uint32_t>(next()); }
};

struct Hash {
    // The starting value is part of the pinned results, so changing it changes both of them.
    uint64_t h = 1469598103934665603ull;
    void add(const void* data, size_t n)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        // The multiplication after each byte makes the order count, so two swapped pixels give
        // another hash.
        for (size_t i = 0; i < n; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
    }
    void add(const RasterSurface& s)
    {
        // Only the visible bytes of a row are hashed, since padding up to the pitch is not part of
        // the picture. A surface with no width or height adds nothing.
        const size_t row = static_cast<size_t>(s.buffer.width) * rasterBytesPerPixel(s.buffer.format);
        for (int y = 0; y < s.buffer.height; ++y)
            add(static_cast<const uint8_t*>(s.buffer.pixels) + static_cast<ptrdiff_t>(y) * s.buffer.pitch, row);
    }
};

// Pixel values that hit the interesting cases often: keys, alpha 0 and 255.
uint32_t pixelFor(Rng& rng, int format)
{
    // Each special value has a chance of one in ten. Some picks return without a further draw, so
    // the number of draws depends on the values themselves.
    const int pick = rng.range(0, 9);
    switch (format) {
    case kRasterRgb565: return pick == 0 ? 0xF81F : pick == 1 ? 0xFFFF : pick == 2 ? 0 : rng.u32() & 0xFFFF;
    case kRasterArgb8888:
        if (pick == 0)
            return 0x00FF00FF;
        if (pick == 1)
            return 0xFF000000 | (rng.u32() & 0xFFFFFF);
        if (pick == 2)
            return rng.u32() & 0xFFFFFF;
        return rng.u32();
    case kRasterAlpha8:
    case kRasterIndex8: return pick == 0 ? 0 : pick == 1 ? 255 : rng.u32() & 0xFF;
    default: return rng.u32();
    }
}

std::unique_ptr<RasterSurface> randomSurface(Rng& rng, int format, int maxSide)
{
    // Either side may be 0, so empty sources and destinations are among the cases.
    const int w = rng.range(0, maxSide);
    const int h = rng.range(0, maxSide);
    auto s = std::make_unique<RasterSurface>(format, w, h);
    for (int y = 0; y < s->buffer.height; ++y)
        for (int x = 0; x < s->buffer.width; ++x)
            set(*s, x, y, pixelFor(rng, format));
    if (format == kRasterIndex8) {
        // Entry 7 is fixed and takes no draw, so a palette uses 255 random values, not 256.
        for (int i = 0; i < 256; ++i)
            s->buffer.palette->setColor(i, i == 7 ? 0xFF00FF : rng.u32() & 0xFFFFFF);
    }
    return s;
}

// The order matters, as formats are drawn by position: range(0, 6) covers the whole table and
// range(0, 2) takes just the first three for masks. A new entry needs new bounds and new pinned
// hashes.
constexpr int kFormats[] = {
    kRasterRgb565, kRasterArgb8888, kRasterAlpha8, kRasterBgr888, kRasterIndex8, kRasterRgb565Swapped, kRasterRgba8888};

}  // namespace

TEST(RasterRandom, BlitHashIsPinned)
{
    Rng rng {20261214};
    Hash hash;
    RasterPalette replacement;
    ASSERT_TRUE(replacement.allocate(100));  // shorter than the indices it meets
    for (int i = 0; i < 100; ++i)
        replacement.setColor(i, rng.u32() & 0xFFFFFF);

    for (int iter = 0; iter < 20000; ++iter) {
        const int sf = kFormats[rng.range(0, 6)];
        // Most blits go into RGB565, where every worker draws.
        const int df = rng.range(0, 3) ? kRasterRgb565 : kFormats[rng.range(0, 6)];
        auto src = randomSurface(rng, sf, 20);
        auto dst = randomSurface(rng, df, 24);
        // One destination in four is clipped, by a rectangle that may be empty or reach past the
        // edges.
        if (rng.range(0, 3) == 0)
            dst->setClip({rng.range(-4, 20), rng.range(-4, 20), rng.range(0, 24), rng.range(0, 24)});
        // The range reaches fully off the surface on both sides: a source of at most 20 pixels at
        // -22 ends before 0, and 26 is past the widest destination of 24.
        const int x = rng.range(-22, 26), y = rng.range(-22, 26);
        const int t = rng.range(-1, 7);
        // Two thirds of the keys are the usual one, a sixth are no key and a sixth are random.
        const uint32_t key = rng.range(0, 2) ? kRasterColorKey : (rng.range(0, 1) ? kRasterNoKey : rng.u32());
        RasterPalette* palette = rng.range(0, 3) == 0 ? &replacement : nullptr;
        const int mode = rng.range(0, 6);
        switch (mode) {
        case 0: rasterBlit(dst.get(), x, y, src.get(), palette, t); break;
        case 1: rasterBlitKeyed(dst.get(), x, y, src.get(), key, palette, t, 0.0f); break;
        case 2: {
            // Same-size separate masks of several formats, or the source itself.
            const int mf = kFormats[rng.range(0, 2)];
            auto mask = randomSurface(rng, mf, 20);
            // The mask is drawn even when null is passed in its place, so this choice does not
            // shift the random stream.
            const bool ownMask = rng.range(0, 1) == 0;
            rasterBlitMasked(dst.get(), x, y, src.get(), ownMask ? nullptr : mask.get(), key, t);
            break;
        }
        case 3: {
            const uint32_t colour = rng.u32() & 0xFFFFFF;
            const int channel = rng.range(-1, 4);
            rasterBlitTinted(dst.get(), x, y, src.get(), colour, channel, t);
            break;
        }
        case 4: {
            // A quarter of the draws are exactly 0 or 255, the ends that a plain draw from 256
            // values would rarely give.
            const int alpha = rng.range(0, 3) ? rng.range(0, 255) : 255 * rng.range(0, 1);
            rasterBlitAlpha(dst.get(), x, y, src.get(), alpha, palette, key, t);
            break;
        }
        case 5: {
            // Dividing a whole number by 100 gives angles from -7 to 7 in steps of 0.01, with 0
            // among them.
            const float angle = static_cast<float>(rng.range(-700, 700)) / 100.0f;
            auto same = randomSurface(rng, kRasterRgb565, 20);
            rasterBlitKeyed(dst.get(), x, y, same.get(), key, nullptr, t, angle);
            break;
        }
        default: {
            // Untransformed blits between like surfaces, the common game case.
            auto like = randomSurface(rng, df, 20);
            // Both blits go to the same destination, the second with x and y swapped, so it can
            // cover part of the first.
            const int alpha = rng.range(0, 255);
            rasterBlitAlpha(dst.get(), x, y, like.get(), alpha, nullptr, key, 0);
            rasterBlit(dst.get(), y, x, like.get());
            break;
        }
        }
        // The iteration number goes in first, so an iteration with an empty destination still
        // changes the hash.
        hash.add(&iter, sizeof iter);
        hash.add(*dst);
    }
    // A mismatch does not say which iteration differed. The constant changes only along with an
    // intended change in the drawing or in the draws.
    EXPECT_EQ(hash.h, 14739834842060565049ull);
}

TEST(RasterRandom, ShapeHashIsPinned)
{
    Rng rng {77};
    Hash hash;
    for (int iter = 0; iter < 3000; ++iter) {
        const int format = kFormats[rng.range(0, 6)];
        const int w = rng.range(1, 32);
        const int h = rng.range(1, 32);
        RasterSurface s(format, w, h);
        // The cleared background means that what differs from zero comes from the shape alone.
        fillAll(s, 0);
        if (rng.range(0, 2) == 0)
            s.setClip({rng.range(-4, 20), rng.range(-4, 20), rng.range(0, 30), rng.range(0, 30)});
        const uint32_t colour = rng.u32();
        // Every random value drawn up front, in a fixed order.
        const RasterPoint a {rng.range(-40, 70), rng.range(-40, 70)};
        const RasterPoint b {rng.range(-40, 70), rng.range(-40, 70)};
        const RasterPoint c {rng.range(-40, 70), rng.range(-40, 70)};
        // Width and height start at -2, so empty and negative rectangles are drawn too.
        const RasterRect r {rng.range(-10, 30), rng.range(-10, 30), rng.range(-2, 40), rng.range(-2, 40)};
        const int start = rng.range(-400, 400), arc = rng.range(-400, 400);
        // The shape is chosen after all its values are drawn, so each shape uses the same number
        // of draws and ignores those it does not need.
        switch (rng.range(0, 5)) {
        case 0: rasterFillRect(&s, r, colour); break;
        case 1: rasterDrawLine(&s, a, b, colour); break;
        case 2: rasterDrawRect(&s, r, colour); break;
        case 3: rasterFillTriangle(&s, a, b, c, colour); break;
        case 4: rasterFillArc(&s, a, {r.width, r.height}, start, arc, colour); break;
        // The two ends are not sorted, so the first may lie to the right of the second.
        default: rasterFillSpan(&s, a.x, b.x, a.y, colour); break;
        }
        hash.add(&iter, sizeof iter);
        hash.add(s);
    }
    EXPECT_EQ(hash.h, 14314487702886902263ull);
}
