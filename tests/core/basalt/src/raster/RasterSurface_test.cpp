/*
 * Checks what the drawing code relies on: the pixel format table, colour conversion, rectangle
 * intersection, and the ownership of surfaces, palettes and allocators. A surface holds a counted
 * reference to the allocator of its pixels, while a wrapped or attached buffer has no allocator
 * and stays with the caller. The allocator tests follow the reference count through creation,
 * failure and release, and the palette test follows a converted colour cache that is dropped
 * whenever a colour changes.
 */
#include "RasterTestUtil.h"

#include <gtest/gtest.h>

#include <climits>

using namespace rastertest;

TEST(RasterFormat, TableRowsAndUnknownIds)
{
    struct Row {
        int id, bpp, alpha, alphaPos;
    };
    // Ids outside 0 to 8 fall back to row 0, so a lookup can be used without a range check. Id 6
    // keeps its own row but has no bytes per pixel.
    const Row rows[] = {{0, 0, 0, 0}, {1, 2, 0, 0}, {2, 4, 1, 24}, {3, 1, 1, 0}, {4, 3, 0, 0}, {5, 1, 0, 0},
        {6, 0, 0, 0}, {7, 2, 0, 0}, {8, 4, 1, 0}, {-1, 0, 0, 0}, {9, 0, 0, 0}, {10, 0, 0, 0}, {INT_MAX, 0, 0, 0}};
    for (const Row& r : rows) {
        const RasterPixelFormat& f = rasterPixelFormat(r.id);
        EXPECT_EQ(f.id, r.id >= 0 && r.id <= 8 ? r.id : 0) << r.id;
        EXPECT_EQ(f.bytesPerPixel, r.bpp) << r.id;
        EXPECT_EQ(f.hasAlpha, r.alpha) << r.id;
        EXPECT_EQ(f.alphaBitPosition, r.alphaPos) << r.id;
        EXPECT_EQ(rasterBytesPerPixel(r.id), r.bpp) << r.id;
    }
}

TEST(RasterFormat, ConvertColor)
{
    EXPECT_EQ(rasterConvertColor(kRasterRgb565, 0xFFFF00FF), 0xF81Fu);
    // The top byte is dropped and each channel keeps its high bits: 0x34, 0x56 and 0x78 become 6,
    // 21 and 15, together 0x32AF.
    EXPECT_EQ(rasterConvertColor(kRasterRgb565, 0x12345678), ((0x34u >> 3) << 11) | ((0x56u >> 2) << 5) | (0x78u >> 3));
    EXPECT_EQ(rasterConvertColor(kRasterArgb8888, 0x80123456), 0x80123456u);
    for (int f : {0, 3, 4, 5, 6, 7, 8, 9})
        EXPECT_EQ(rasterConvertColor(f, 0xFFFFFFFF), 0u) << f;
}

TEST(RasterRect, Intersect)
{
    struct Case {
        RasterRect a, b, want;
    };
    // The result starts at the larger of the two left and top edges even when nothing is left, and
    // an empty result has sizes of 0, never negative ones.
    const Case cases[] = {
        {{-5, -5, 10, 10}, {0, 0, 100, 100}, {0, 0, 5, 5}},
        {{10, 20, 5, 5}, {0, 0, 8, 8}, {10, 20, 0, 0}},  // disjoint: x, y kept
        {{95, 98, 10, 10}, {0, 0, 100, 100}, {95, 98, 5, 2}},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 10, 10}, {0, 0, 0, 0}},
        {{-10, 3, INT_MAX, 4}, {0, 0, 10, 10}, {0, 3, 10, 4}},  // far edge past the 32-bit range
        {{2, 2, -3, 4}, {0, 0, 10, 10}, {2, 2, 0, 0}},
    };
    for (const Case& c : cases) {
        const RasterRect r = rasterIntersectRect(c.a, c.b);
        EXPECT_TRUE(rectEquals(r, c.want)) << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }
}

TEST(RasterSurface, PitchesAndPalette)
{
    struct Case {
        int format, w, h, pitch;
    };
    // Two-byte rows are rounded up to four bytes (3 pixels: 6 to 8), one-byte rows are not (3
    // stays 3). Three-byte rows follow neither rule: 1, 2 and 3 pixels give 5, 8 and 9, so code
    // has to read the pitch rather than work it out from the width.
    const Case cases[] = {{1, 3, 2, 8}, {1, 4, 2, 8}, {2, 3, 2, 12}, {5, 3, 2, 3}, {3, 3, 2, 3}, {4, 1, 1, 5},
        {4, 3, 1, 9}, {4, 2, 1, 8}, {7, 1, 1, 4}};
    for (const Case& c : cases) {
        RasterSurface s(c.format, c.w, c.h);
        EXPECT_EQ(s.buffer.pitch, c.pitch) << c.format << " " << c.w;
        EXPECT_TRUE(s.isDrawable());
        EXPECT_TRUE(rectEquals(s.clip, {0, 0, c.w, c.h}));
        if (c.format == kRasterIndex8) {
            ASSERT_NE(s.buffer.palette, nullptr);
            EXPECT_EQ(s.buffer.palette->count, 256);
            EXPECT_EQ(s.buffer.palette->cache, nullptr);
        } else {
            EXPECT_EQ(s.buffer.palette, nullptr);
        }
    }
    // The constructor makes no planar pixels: the result has no format, is not valid and holds no
    // allocator.
    RasterSurface yuv(kRasterYuv420, 16, 16);
    EXPECT_EQ(yuv.buffer.format, 0);
    EXPECT_EQ(yuv.buffer.valid, 0);
    EXPECT_EQ(yuv.allocator, nullptr);
}

// An allocator that refuses every request and remembers its size.
class RefusingAllocator : public RasterHeapAllocator {
public:
    void* allocate(size_t size) override
    {
        requested = size;
        return nullptr;
    }
    size_t requested = 0;
};

TEST(RasterSurface, UnallocatablePixelsAreNeverValid)
{
    auto* refusing = new RefusingAllocator;
    // The test's own reference keeps the allocator alive after the surfaces are gone, so its count
    // and the last requested size can still be read.
    refusing->addReference();
    {
        RasterSurface s(kRasterRgb565, 4, 4, refusing);
        EXPECT_EQ(s.buffer.valid, 0);
        EXPECT_EQ(s.buffer.pixels, nullptr);
        EXPECT_FALSE(s.isDrawable());
        rasterFillRect(&s, {0, 0, 4, 4}, 0xFFFFFF);  // must not touch the missing pixels
        // One reference is the test's and one the surface's, which is held although the allocation
        // failed.
        EXPECT_EQ(refusing->referenceCount(), 2);
        EXPECT_EQ(RasterSurface::newLike(s, 2, 2, refusing), nullptr);
    }
    EXPECT_EQ(refusing->referenceCount(), 1);

    // Byte counts beyond 32 bits are asked for in full, never wrapped to a small block;
    // rows longer than 2^31 bytes and negative sizes are refused before asking.
    struct Case {
        int format, w, h;
        size_t requested;
    };
    // The first case needs 131072 bytes a row for 65537 rows, 8590065664 in all; cut to 32 bits
    // that would be 131072, a block of a single row. In the others, 0 means that the allocator was
    // not asked.
    const Case cases[] = {{kRasterRgb565, 65536, 65537, size_t {131072} * 65537}, {kRasterArgb8888, INT_MAX, 2, 0},
        {kRasterRgb565, -1, 4, 0}, {kRasterRgb565, 4, -1, 0}};
    for (const Case& c : cases) {
        refusing->requested = 0;
        RasterSurface s(c.format, c.w, c.h, refusing);
        EXPECT_EQ(s.buffer.valid, 0) << c.w << "x" << c.h;
        EXPECT_EQ(refusing->requested, c.requested) << c.w << "x" << c.h;
    }
    refusing->releaseReference();
}

TEST(RasterSurface, SetClipWrapAttach)
{
    RasterSurface s(kRasterRgb565, 10, 8);
    s.setClip({-3, 2, 20, 3});
    EXPECT_TRUE(rectEquals(s.clip, {0, 2, 10, 3}));

    uint16_t memory[6] = {};
    RasterBuffer b {kRasterRgb565, 3, 2, 6, memory, nullptr, 1};
    auto w = RasterSurface::wrap(b);
    EXPECT_EQ(w->allocator, nullptr);
    rasterFillRect(w.get(), {0, 0, 3, 2}, 0xFFFFFF);
    EXPECT_EQ(memory[5], 0xFFFF);

    RasterAllocator* shared = rasterGetAllocator();
    const int before = shared->referenceCount();
    s.attach(b);
    EXPECT_EQ(s.allocator, nullptr);
    // Attaching gives back the reference that the surface held for its first pixels, and the clip
    // set above is replaced by the size of the new buffer.
    EXPECT_EQ(shared->referenceCount(), before - 1);
    EXPECT_TRUE(rectEquals(s.clip, {0, 0, 3, 2}));
}

TEST(RasterPalette, ColoursCacheAndCopy)
{
    RasterPalette p;
    ASSERT_TRUE(p.allocate(4));
    for (int i = 0; i < 4; ++i)
        p.setColor(i, 0x00FF0000u >> (i * 8));
    EXPECT_EQ(p.getColor(-1), 0u);
    EXPECT_EQ(p.getColor(4), 0u);
    p.setColor(4, 1);  // ignored
    EXPECT_EQ(p.getColorFor(0, kRasterArgb8888), 0x00FF0000u);
    EXPECT_EQ(p.getColorFor(0, kRasterRgb565), 0xF800u);
    EXPECT_EQ(p.getColorFor(0, kRasterAlpha8), 0u);

    const auto* cache = static_cast<const uint16_t*>(p.colorsFor(kRasterRgb565));
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(p.cacheState, 1);
    EXPECT_EQ(cache[1], 0x07E0);
    // Changing a colour marks the converted colours as stale, and the next colorsFor call builds
    // them again; a caller therefore has to ask again after a change.
    p.setColor(1, 0xFFFFFF);
    EXPECT_EQ(p.cacheState, 0);
    cache = static_cast<const uint16_t*>(p.colorsFor(kRasterRgb565));
    EXPECT_EQ(cache[1], 0xFFFF);
    // ARGB8888 needs no conversion, so the palette's own array is handed out.
    EXPECT_EQ(p.colorsFor(kRasterArgb8888), p.colors);

    RasterPalette q;
    ASSERT_TRUE(q.allocate(2));
    ASSERT_TRUE(q.copyFrom(p));
    EXPECT_EQ(q.count, 4);
    EXPECT_EQ(q.getColor(1), 0xFFFFFFu);
    EXPECT_EQ(q.cacheState, 1);
    ASSERT_NE(q.cache, nullptr);
    EXPECT_EQ(q.cache[1], 0xFFFF);
    EXPECT_TRUE(q.copyFrom(q));
    EXPECT_EQ(q.count, 4);

    EXPECT_EQ(p.colorsFor(kRasterAlpha8), nullptr);  // drops the RGB565 cache
    EXPECT_EQ(p.cache, nullptr);

    q.release();
    EXPECT_EQ(q.getColor(0), 0u);
    // At four bytes a colour this is 2^32 bytes, which would become 0 in a 32-bit size.
    EXPECT_FALSE(q.allocate(1 << 30));
}

TEST(RasterAllocator, DefaultHolderLifecycle)
{
    // Drops the default allocator that earlier tests may have used, so that the counts below start
    // from a fresh one held only by the default holder.
    rasterDestroyAllocator();
    rasterCreateAllocator();
    RasterAllocator* a = rasterGetAllocator();
    EXPECT_EQ(a, rasterGetAllocator());
    EXPECT_EQ(a->referenceCount(), 1);
    {
        RasterSurface s(kRasterRgb565, 2, 2);
        EXPECT_EQ(s.allocator, a);
        EXPECT_EQ(a->referenceCount(), 2);
        rasterDestroyAllocator();  // the surface keeps the allocator alive
        EXPECT_EQ(a->referenceCount(), 1);
    }
    // Puts a default allocator back for the tests that follow.
    rasterCreateAllocator();
}
