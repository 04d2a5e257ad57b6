/*
 * Checks how the blitter draws one surface onto another: clipping, transforms, format conversion,
 * colour keys, blending, masks, tints, YUV frames, rotation and drawing a surface onto itself.
 * Many sources are small and numbered so that a pixel tells where it came from, and dumps show the
 * whole result, including pixels that must stay as they were. Other targets are preset to a marker
 * such as 7, so that a skipped pixel differs from one drawn as 0. Expected colours are exact, so
 * the truncation in each blend is held fixed too.
 */
#include "RasterTestUtil.h"

#include "basalt/src/raster/RasterWorkers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

using namespace rastertest;

namespace {

// A w x h RGB565 surface whose pixel (x, y) is 1 + x + 16 * y.
std::unique_ptr<RasterSurface> numbered(int w, int h, int format = kRasterRgb565)
{
    // Pixels are never 0, so 0 can mean untouched. Values are unique only up to a width of 16, as
    // row y starts at 1 + 16 * y.
    auto s = std::make_unique<RasterSurface>(format, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            set(*s, x, y, 1 + x + 16 * y);
    return s;
}

// Rows of the surface as numbers, "." for 0.
std::string dump(const RasterSurface& s)
{
    std::string out;
    for (int y = 0; y < s.buffer.height; ++y) {
        for (int x = 0; x < s.buffer.width; ++x) {
            const uint32_t v = get(s, x, y);
            out += (x ? " " : "") + (v ? std::to_string(v) : std::string("."));
        }
        out += '\n';
    }
    return out;
}

std::unique_ptr<RasterSurface> blank(int w, int h, int format = kRasterRgb565, uint32_t v = 0)
{
    auto s = std::make_unique<RasterSurface>(format, w, h);
    fillAll(*s, v);
    return s;
}

}  // namespace

TEST(RasterBlitCopy, ClipsSourceAgainstDestination)
{
    auto src = numbered(10, 10);
    auto dst = blank(100, 100);
    // Destination (0, 0) shows source (3, 3), which is 1 + 3 + 48 = 52, and (6, 6) shows the last
    // source pixel, 154.
    rasterBlit(dst.get(), -3, -3, src.get());
    EXPECT_EQ(get(*dst, 0, 0), 1u + 3 + 16 * 3);
    EXPECT_EQ(get(*dst, 6, 6), 1u + 9 + 16 * 9);
    EXPECT_EQ(get(*dst, 7, 0), 0u);
    EXPECT_EQ(get(*dst, 0, 7), 0u);

    auto small = blank(4, 3);
    // The clip is x, y, width, height: two pixels of row 1 may change, and they show source (1, 1)
    // and (2, 1), 18 and 19.
    small->setClip({1, 1, 2, 1});
    rasterBlit(small.get(), 0, 0, src.get());
    EXPECT_EQ(dump(*small), ". . . .\n. 18 19 .\n. . . .\n");
    // At the integer limits a plain x + width can overflow, so clipping must not rely on it. -10
    // and 4 are the nearest positions where the 10-wide source misses the 4-wide target on the
    // left and on the right.
    for (auto [x, y] : {std::pair {INT_MIN, 0}, {INT_MAX, 0}, {0, INT_MIN}, {0, INT_MAX}, {-10, 0}, {4, 0}}) {
        auto d = blank(4, 3);
        rasterBlit(d.get(), x, y, src.get());
        EXPECT_EQ(dump(*d), ". . . .\n. . . .\n. . . .\n") << x << "," << y;
    }
}

TEST(RasterBlitCopy, Transforms)
{
    // Source 3 x 2:  1 2 3 / 17 18 19.
    struct Case {
        int t, x, y;
        const char* want;
    };
    // Transform 1 is a half turn, 2 a quarter turn clockwise, 3 a quarter turn counter-clockwise,
    // 4 a left-right mirror and 5 a top-bottom one; 7 and -1 fall back to a plain copy. At (-1, 2)
    // the half turn's first row 19 18 17 loses its 19 to the left edge, and its second row falls
    // below the bottom edge.
    const Case cases[] = {
        {0, 0, 0, "1 2 3 .\n17 18 19 .\n. . . .\n"},
        {1, 0, 0, "19 18 17 .\n3 2 1 .\n. . . .\n"},
        {2, 0, 0, "17 1 . .\n18 2 . .\n19 3 . .\n"},
        {3, 0, 0, "3 19 . .\n2 18 . .\n1 17 . .\n"},
        {4, 0, 0, "3 2 1 .\n19 18 17 .\n. . . .\n"},
        {5, 0, 0, "17 18 19 .\n1 2 3 .\n. . . .\n"},
        {7, 0, 0, "1 2 3 .\n17 18 19 .\n. . . .\n"},
        {-1, 0, 0, "1 2 3 .\n17 18 19 .\n. . . .\n"},
        // Clipped at each edge: the visible part is the same part of the transformed picture.
        {1, -1, 2, ". . . .\n. . . .\n18 17 . .\n"},
        {2, 3, -1, ". . . 18\n. . . 19\n. . . .\n"},
        {3, -1, 1, ". . . .\n19 . . .\n18 . . .\n"},
        {4, 2, 0, ". . 3 2\n. . 19 18\n. . . .\n"},
        {5, 1, -1, ". 1 2 3\n. . . .\n. . . .\n"},
    };
    auto src = numbered(3, 2);
    for (const Case& c : cases) {
        auto dst = blank(4, 3);
        rasterBlit(dst.get(), c.x, c.y, src.get(), nullptr, c.t);
        EXPECT_EQ(dump(*dst), c.want) << "transform " << c.t << " at " << c.x << "," << c.y;
    }
}

TEST(RasterBlitCopy, FormatConversions)
{
    struct Case {
        int from, to;
        uint32_t in, out;
    };
    // Widening puts zeros in the low bits, so white 0xFFFF becomes F8 FC F8. Narrowing drops low
    // bits and alpha: 0x12FF8040 has red 31, green 32 and blue 8, which pack to 0xFC08.
    const Case cases[] = {
        {kRasterRgb565, kRasterArgb8888, 0xFFFF, 0xFFF8FCF8},
        {kRasterRgb565, kRasterRgba8888, 0xFFFF, 0xF8FCF8FF},
        {kRasterRgb565, kRasterRgb565Swapped, 0x1234, 0x3412},
        {kRasterRgb565, kRasterBgr888, 0xF81F, 0xF800F8},  // bytes blue, green, red
        {kRasterArgb8888, kRasterRgb565, 0x12FF8040, 0xFC08},
        {kRasterArgb8888, kRasterAlpha8, 0xFFFFFFFF, 0x7},  // no worker: untouched
        {kRasterAlpha8, kRasterRgb565, 0xFF, 0x7},
    };
    for (const Case& c : cases) {
        auto src = blank(2, 1, c.from, c.in);
        auto dst = blank(2, 1, c.to, 0x7);
        rasterBlit(dst.get(), 0, 0, src.get());
        // The second pixel is read, so a wrong step between pixels shows as well as a wrong
        // conversion.
        EXPECT_EQ(get(*dst, 1, 0), c.out) << c.from << "->" << c.to;
    }
}

TEST(RasterBlitCopy, ToRgb555FrameBuffer)
{
    // RGB555 buffers come from outside with their pitch; the 16-bit step is implied.
    auto src = blank(3, 2, kRasterRgb565, 0xFFFF);
    set(*src, 1, 1, 0xF81F);
    // Four 16-bit values per row match the pitch of 8 bytes, though only three pixels are drawn;
    // frame[5] is therefore x = 1 in row 1.
    uint16_t frame[2 * 4] = {};
    RasterSurface dst(RasterBuffer {kRasterRgb555, 3, 2, 8, frame, nullptr, 1});
    rasterBlit(&dst, 0, 0, src.get());
    EXPECT_EQ(frame[0], 0x7FFF);
    EXPECT_EQ(frame[2], 0x7FFF);
    EXPECT_EQ(frame[3], 0);  // row padding untouched
    EXPECT_EQ(frame[5], 0x7C1F);
}

TEST(RasterBlitCopy, IndexedThroughPalette)
{
    auto src = blank(3, 1, kRasterIndex8);
    set(*src, 0, 0, 0);
    set(*src, 1, 0, 1);
    set(*src, 2, 0, 200);  // beyond the replacement palette's end
    src->buffer.palette->setColor(0, 0x00FF0000);
    src->buffer.palette->setColor(1, 0x0000FF00);
    RasterPalette two;
    ASSERT_TRUE(two.allocate(2));
    two.setColor(0, 0x000000FF);
    two.setColor(1, 0x00FFFFFF);

    auto argb = blank(3, 1, kRasterArgb8888, 0x7);
    rasterBlit(argb.get(), 0, 0, src.get());
    EXPECT_EQ(get(*argb, 0, 0), 0x00FF0000u);
    EXPECT_EQ(get(*argb, 1, 0), 0x0000FF00u);

    auto rgb = blank(3, 1, kRasterRgb565, 0x7);
    // The palette passed in takes the place of the surface's own: blue packs to 31 and white to
    // 65535. Index 200 lies beyond its two entries and is drawn as 0, not skipped, since the
    // preset 7 is gone.
    rasterBlit(rgb.get(), 0, 0, src.get(), &two);
    EXPECT_EQ(dump(*rgb), "31 65535 .\n");

    // The keyed blit compares palette entries in the destination's format.
    auto keyed = blank(3, 1, kRasterRgb565, 0x7);
    // Entry 0 is red and matches the key, so its pixel keeps the preset 7.
    rasterBlitKeyed(keyed.get(), 0, 0, src.get(), 0xFF0000);
    EXPECT_EQ(get(*keyed, 0, 0), 0x7u);
    EXPECT_EQ(get(*keyed, 1, 0), 0x07E0u);
}

// The fast-path table is the whole list of what draws: every row draws through
// the dispatcher, and every combination without a row draws nothing.
TEST(RasterBlitPaths, ExactlyTheTablesCombinationsDraw)
{
    const int formats[] = {kRasterRgb565, kRasterArgb8888, kRasterAlpha8, kRasterBgr888, kRasterIndex8,
        kRasterRgb565Swapped, kRasterRgba8888, kRasterRgb555};
    // Bytes 0x7F: never the key, and partial cover in every coverage channel.
    auto surface = [](int format, uint8_t byte) {
        auto s = std::make_unique<RasterSurface>(format, 3, 2);
        for (int y = 0; y < 2; ++y)
            std::memset(at(s->buffer, 0, y), byte, static_cast<size_t>(s->buffer.pitch));
        if (s->buffer.palette)
            for (int i = 0; i < 256; ++i)
                s->buffer.palette->setColor(i, 0x123456);
        return s;
    };
    int drawn = 0;
    for (int mode = kRasterModeCopy; mode <= kRasterModeAlpha; ++mode)
        for (int sf : formats)
            for (int df : formats)
                for (int mf : formats) {
                    // The mask format matters in mask mode alone; the other modes run once per
                    // format pair so that the count does not multiply.
                    if (mode != kRasterModeMask && mf != formats[0])
                        continue;
                    auto src = surface(sf, 0x7F), mask = surface(mf, 0x7F), dst = surface(df, 0);
                    RasterBlitRequest r;
                    r.mode = mode;
                    r.destination = &dst->buffer;
                    r.source = &src->buffer;
                    r.mask = mode == kRasterModeMask ? &mask->buffer : nullptr;
                    r.key = kRasterColorKey;
                    r.color = 0xFFFFFF;
                    r.channel = 1;
                    rasterBlitDispatch(r);
                    const auto* bytes = static_cast<const uint8_t*>(dst->buffer.pixels);
                    // The target starts as zeros, so a single nonzero byte proves that something
                    // was drawn.
                    const bool changed = std::any_of(bytes, bytes + 2 * dst->buffer.pitch, [](uint8_t b) { return b; });
                    const bool listed
                        = rasterFindBlitPath(mode, sf, df, mode == kRasterModeMask ? mf : kRasterFormatNone);
                    EXPECT_EQ(changed, listed) << "mode " << mode << ": " << sf << " -> " << df << " mask " << mf;
                    drawn += changed;
                }
    // Equal totals also rule out table rows that the loops do not account for, such as a duplicate
    // or one with another format.
    EXPECT_EQ(drawn, static_cast<int>(rasterBlitPaths().size()));
}

TEST(RasterBlitKey, SkipsOnlyTheKeyInTheSourcesFormat)
{
    auto src = blank(3, 1);
    set(*src, 0, 0, 0xF81F);
    set(*src, 1, 0, 0xF81E);
    set(*src, 2, 0, 0x0001);
    auto dst = blank(3, 1, kRasterRgb565, 0x7);
    rasterBlitKeyed(dst.get(), 0, 0, src.get(), kRasterColorKey);
    // 0xF81E is 63518, one step from the key 0xF81F, so the match must be exact.
    EXPECT_EQ(dump(*dst), "7 63518 1\n");
    // "No key" skips nothing, not the colour that -1 happens to convert to.
    auto white = blank(2, 1, kRasterRgb565, 0xFFFF);
    rasterBlitKeyed(dst.get(), 0, 0, white.get(), kRasterNoKey);
    EXPECT_EQ(dump(*dst), "65535 65535 1\n");
    auto rotated = blank(4, 4, kRasterRgb565, 0);
    rasterBlitKeyed(rotated.get(), 2, 2, white.get(), kRasterNoKey, nullptr, 0, 3.0f);
    EXPECT_EQ(get(*rotated, 2, 2), 0xFFFFu);

    auto argb = blank(3, 1, kRasterArgb8888);
    set(*argb, 0, 0, 0xFFFF00FF);
    set(*argb, 1, 0, 0x00FF00FF);
    set(*argb, 2, 0, 0xFF0000FF);
    // The key is compared as a full 32-bit value with alpha 0, so the opaque form of the same
    // colour, 0xFFFF00FF, is drawn.
    for (int format : {kRasterRgb565, kRasterArgb8888}) {
        auto d = blank(3, 1, format, 0x7);
        rasterBlitKeyed(d.get(), 0, 0, argb.get(), kRasterColorKey);
        EXPECT_NE(get(*d, 0, 0), 0x7u) << format;
        EXPECT_EQ(get(*d, 1, 0), 0x7u) << format;
        EXPECT_NE(get(*d, 2, 0), 0x7u) << format;
    }
}

TEST(RasterBlitAlpha, ConstantWeight)
{
    struct Case {
        uint16_t dst, src;
        int alpha;
        uint32_t key;
        uint16_t want;
    };
    // The weights are 255 - alpha and alpha, and the sum is shifted down by 8. White at 128 over
    // black gives red 248 * 128 >> 8 = 124, or 15 in five bits, hence 0x7BEF. At 255 that rule
    // would darken slightly, so 0xABCD coming out whole depends on a direct copy.
    const Case cases[] = {
        {0x0000, 0xFFFF, 128, kRasterNoKey, 0x7BEF},
        {0xFFFF, 0x0000, 128, kRasterNoKey, 0x7BEF},
        {0x1234, 0xFFFF, 0, kRasterNoKey, 0x1234},  // weight 0 draws nothing
        {0x1234, 0xABCD, 255, kRasterNoKey, 0xABCD},  // full weight copies exactly
        {0x1234, 0xF81F, 255, kRasterColorKey, 0x1234},  // the key is skipped
        {0x1234, 0xF81F, 100, kRasterColorKey, 0x1234},
        {0x1234, 0xF81F, 255, kRasterNoKey, 0xF81F},
    };
    for (const Case& c : cases) {
        auto src = blank(1, 1, kRasterRgb565, c.src);
        auto dst = blank(1, 1, kRasterRgb565, c.dst);
        rasterBlitAlpha(dst.get(), 0, 0, src.get(), c.alpha, nullptr, c.key);
        EXPECT_EQ(get(*dst, 0, 0), c.want) << std::hex << c.dst << " " << c.src << " " << std::dec << c.alpha;
    }
}

TEST(RasterBlitMask, PerPixelAlphaAndMasks)
{
    struct Case {
        uint16_t dst;
        uint32_t src;
        int alpha;
        uint16_t want;
    };
    // The source's alpha is the weight: 0x80FF8040 over black gives red 255 * 128 >> 8 = 127,
    // green 64 and blue 32, which pack as 15, 16 and 4 into 0x7A04.
    const Case cases[] = {
        {0x0000, 0x80FF8040, 255, 0x7A04}, {0xFFFF, 0x40000000, 255, 0xBDF7},
        {0x1234, 0x00FFFFFF, 255, 0x1234},  // coverage 0
        {0x1234, 0xFF123456, 255, 0x11AA},  // coverage 255: plain conversion
        {0x0000, 0xFFFFFFFF, 128, 0x7BEF},  // own alpha scaled by the constant: 127
        {0x1234, 0xFFFF00FF, 255, 0xF81F},  // an opaque key colour is not the key
    };
    for (const Case& c : cases) {
        auto src = blank(1, 1, kRasterArgb8888, c.src);
        auto dst = blank(1, 1, kRasterRgb565, c.dst);
        // A null mask lets the pixel's own alpha decide alone; other values go through the
        // constant-alpha call, which multiplies the two: 255 * 128 >> 8 = 127.
        if (c.alpha == 255)
            rasterBlitMasked(dst.get(), 0, 0, src.get(), nullptr, kRasterColorKey);
        else
            rasterBlitAlpha(dst.get(), 0, 0, src.get(), c.alpha);
        EXPECT_EQ(get(*dst, 0, 0), c.want) << std::hex << c.src;
    }

    // An RGB565 mask weighs by its green (0..252), never copying outright.
    auto src = blank(2, 1, kRasterRgb565, 0xFFFF);
    // Full green in the mask is 252, so white ends as 248 * 252 >> 8 = 244 in red, 30 in five
    // bits, giving 0xF7DE. The second mask pixel has no green and draws nothing.
    auto mask = blank(2, 1, kRasterRgb565, 0x07E0);
    set(*mask, 1, 0, 0xF81F);
    auto dst = blank(2, 1, kRasterRgb565, 0);
    rasterBlitMasked(dst.get(), 0, 0, src.get(), mask.get(), kRasterNoKey);
    EXPECT_EQ(dump(*dst), std::to_string(0xF7DE) + " .\n");

    // An 8-bit mask gives its byte; a mask narrower than the drawn area draws nothing.
    auto argb = blank(3, 1, kRasterArgb8888, 0xFFFFFFFF);
    auto a8 = blank(3, 1, kRasterAlpha8, 255);
    set(*a8, 1, 0, 0);
    auto d8 = blank(3, 1, kRasterRgb565, 0);
    rasterBlitMasked(d8.get(), 0, 0, argb.get(), a8.get(), kRasterNoKey);
    EXPECT_EQ(dump(*d8), "65535 . 65535\n");
    // One column short is enough to cancel the whole blit, not only the uncovered column.
    auto narrow = blank(2, 1, kRasterAlpha8, 255);
    auto d9 = blank(3, 1, kRasterRgb565, 0);
    rasterBlitMasked(d9.get(), 0, 0, argb.get(), narrow.get(), kRasterNoKey);
    EXPECT_EQ(dump(*d9), ". . .\n");
}

// Worked by hand from the blend rule with colours whose channels all differ, so a
// channel taken from the wrong bits or shifted by the wrong amount shows.
// Destination 0x1234 has terms 16, 68, 160; 0xABCD has 168, 120, 104.
TEST(RasterBlend, HandWorkedChannelsInEveryBlendingPath)
{
    enum Path { kAlpha, kTint8, kArgbOwnAlpha, kRgb565Mask, kRgbaMask };
    struct Case {
        Path path;
        uint16_t dst;
        // What extra means depends on the path: the constant alpha, the tint colour or the mask
        // pixel.
        uint32_t src, extra;
        uint16_t want;
    };
    // First row in full: red (155 * 16 + 100 * 168) >> 8 = 75, green (155 * 68 + 100 * 120) >> 8 =
    // 88, blue (155 * 160 + 100 * 104) >> 8 = 137. Cut to 5, 6 and 5 bits these are 9, 22 and 17,
    // which pack to 0x4AD1.
    const Case cases[] = {
        {kAlpha, 0x1234, 0xABCD, 100, 0x4AD1},  // weights 155 and 100
        {kTint8, 0xABCD, 100, 0x123456, 0x6AEC},  // coverage 100 of colour 0x123456
        {kArgbOwnAlpha, 0xABCD, 0x90102030, 200, 0x6289},  // (200 * 0x90) >> 8 = 112
        {kRgb565Mask, 0x1234, 0xABCD, 0x0400, 0x5AF0},  // mask green 0x80
        {kRgbaMask, 0x1234, 0x00C08040, 0xFFFFFF40, 0x3A90},  // alpha in the low byte: 0x40
    };
    for (const Case& c : cases) {
        auto dst = blank(1, 1, kRasterRgb565, c.dst);
        switch (c.path) {
        case kAlpha:
            // The temporary source lives until the end of the full statement, so the raw pointer
            // stays valid for the call.
            rasterBlitAlpha(dst.get(), 0, 0, blank(1, 1, kRasterRgb565, c.src).get(), static_cast<int>(c.extra));
            break;
        case kTint8: rasterBlitTinted(dst.get(), 0, 0, blank(1, 1, kRasterAlpha8, c.src).get(), c.extra, 3); break;
        case kArgbOwnAlpha:
            rasterBlitAlpha(dst.get(), 0, 0, blank(1, 1, kRasterArgb8888, c.src).get(), static_cast<int>(c.extra));
            break;
        case kRgb565Mask:
            rasterBlitMasked(dst.get(), 0, 0, blank(1, 1, kRasterRgb565, c.src).get(),
                blank(1, 1, kRasterRgb565, c.extra).get(), kRasterNoKey);
            break;
        case kRgbaMask:
            rasterBlitMasked(dst.get(), 0, 0, blank(1, 1, kRasterArgb8888, c.src).get(),
                blank(1, 1, kRasterRgba8888, c.extra).get(), kRasterNoKey);
            break;
        }
        EXPECT_EQ(get(*dst, 0, 0), c.want) << "path " << c.path;
    }
}

TEST(RasterBlitTint, CoverageChannels)
{
    struct Case {
        int format;
        uint32_t pixel;
        int channel;
        uint16_t want;
    };
    // Channel 0 reads red, 1 green and 3 alpha, while an 8-bit source gives its byte for either
    // number used here. Coverage 128 of red gives 255 * 128 >> 8 = 127, or 15 in five bits, hence
    // 0x7800; red 0x8000 in RGB565 also widens to 128.
    const Case cases[] = {
        {kRasterAlpha8, 128, 0, 0x7800}, {kRasterAlpha8, 255, 3, 0xF800}, {kRasterAlpha8, 0, 3, 0x0000},
        {kRasterArgb8888, 0x80000000, 3, 0x7800}, {kRasterArgb8888, 0x0000FF00, 1, 0xF800},
        {kRasterArgb8888, 0x000000FF, 7, 0xF800},  // unknown channels read blue
        {kRasterRgb565, 0xF800, 0, 0xF800},  // 0xF8 is full for a 5-bit channel
        {kRasterRgb565, 0x07E0, 1, 0xF800}, {kRasterRgb565, 0x8000, 0, 0x7800},
        {kRasterRgb565, 0xFFFF, 3, 0x0000},  // no such channel in RGB565
    };
    for (const Case& c : cases) {
        auto src = blank(1, 1, c.format, c.pixel);
        auto dst = blank(1, 1, kRasterRgb565, 0);
        rasterBlitTinted(dst.get(), 0, 0, src.get(), 0xFF0000, c.channel);
        EXPECT_EQ(get(*dst, 0, 0), c.want) << c.format << " " << std::hex << c.pixel;
    }
}

TEST(RasterBlitYuv, ConvertsAndSubsamples)
{
    // Four luma values per row and one chroma value for each 2 x 2 block: chroma column 0 serves
    // luma columns 0 and 1, and chroma column 1 serves 2 and 3.
    uint8_t yPlane[8] = {128, 255, 100, 100, 100, 100, 100, 100};
    uint8_t uPlane[2] = {128, 255};
    uint8_t vPlane[2] = {128, 128};
    RasterYuvPlanes planes {yPlane, uPlane, vPlane, 4, 2};
    RasterBuffer frame {kRasterYuv420, 4, 2, 0, &planes, nullptr, 1};
    RasterSurface src(frame);
    auto dst = blank(5, 2);
    rasterBlit(dst.get(), 1, 0, &src);
    EXPECT_EQ(get(*dst, 0, 0), 0u);
    // Chroma 128 is neutral, so luma 128 comes out as the mid grey 0x8410 with no range scaling.
    EXPECT_EQ(get(*dst, 1, 0), 0x8410u);
    EXPECT_EQ(get(*dst, 3, 0), 0x61DFu);  // second chroma column
    EXPECT_EQ(get(*dst, 1, 1), 0x632Cu);  // chroma row shared by both rows
    // The surface refers to the planes and keeps no copy, so changing a value here is enough for
    // the next blit.
    vPlane[0] = 255;
    rasterBlit(dst.get(), 0, 0, &src);
    EXPECT_EQ(get(*dst, 1, 0), 0xFD3Fu);
    // Clipped to start on odd column 1: chroma starts at column 1 >> 1 = 0 and steps
    // after the second drawn pixel, so column 2 still reads chroma column 0.
    vPlane[0] = 128;
    rasterBlit(dst.get(), -1, 0, &src);
    EXPECT_EQ(get(*dst, 0, 0), 0xFFFFu);
    EXPECT_EQ(get(*dst, 1, 0), 0x632Cu);
    EXPECT_EQ(get(*dst, 2, 0), 0x61DFu);
    // Table entries round half up from below: Gu[0] = -43 and Gv[0] = -89, so
    // black luma with zero chroma gives green 132 and red and blue clamped to 0.
    uint8_t zero[1] = {0};
    RasterYuvPlanes dark {zero, zero, zero, 1, 1};
    RasterSurface darkFrame(RasterBuffer {kRasterYuv420, 1, 1, 0, &dark, nullptr, 1});
    rasterBlit(dst.get(), 4, 1, &darkFrame);
    // 132 >> 2 is 33 in the six green bits, and 33 << 5 = 0x0420.
    EXPECT_EQ(get(*dst, 4, 1), 0x0420u);
}

TEST(RasterBlitRotate, TurnsAboutTheCentre)
{
    // 4 x 4 source: right column 2, the rest 1.
    auto src = blank(4, 4, kRasterRgb565, 1);
    for (int y = 0; y < 4; ++y)
        set(*src, 3, y, 2);
    auto unrotated = blank(8, 8);
    // The negative angle takes the plain path, where x, y is the top left corner; with rotation x,
    // y is the centre, hence 4, 4 below for the same area.
    rasterBlitKeyed(unrotated.get(), 2, 2, src.get(), kRasterColorKey, nullptr, 0, -1.0f);
    EXPECT_EQ(get(*unrotated, 2, 2), 1u);
    EXPECT_EQ(get(*unrotated, 5, 5), 2u);

    auto turned = blank(8, 8);
    rasterBlitKeyed(turned.get(), 4, 4, src.get(), kRasterColorKey, nullptr, 0, static_cast<float>(M_PI / 2));
    // A positive angle turns counter-clockwise: the right column of 2s ends as the top row.
    EXPECT_EQ(dump(*turned),
        ". . . . . . . .\n"
        ". . . . . . . .\n"
        ". . 2 2 2 2 . .\n"
        ". . 1 1 1 1 . .\n"
        ". . 1 1 1 1 . .\n"
        ". . 1 1 1 1 . .\n"
        ". . . . . . . .\n"
        ". . . . . . . .\n");
    // Half a turn of a 3 x 2 source about (4, 4): radius 2; cos(pi) in 10 bits
    // truncates to -1023, so the sample steps fall short of a whole pixel and the
    // middle column is taken twice.
    auto six = numbered(3, 2);
    auto half = blank(8, 8);
    rasterBlitKeyed(half.get(), 4, 4, six.get(), kRasterColorKey, nullptr, 0, static_cast<float>(M_PI));
    EXPECT_EQ(dump(*half),
        ". . . . . . . .\n"
        ". . . . . . . .\n"
        ". . . . . . . .\n"
        ". . 19 18 18 17 . .\n"
        ". . 3 2 2 1 . .\n"
        ". . . . . . . .\n"
        ". . . . . . . .\n"
        ". . . . . . . .\n");
    // Only the same 16-bit format rotates; the key is skipped.
    set(*src, 0, 0, 0xF81F);
    auto keyed = blank(8, 8, kRasterRgb565, 9);
    // After the half turn source (0, 0), the key, lands on (5, 5) and leaves the 9, while (2, 2)
    // shows source (3, 3).
    rasterBlitKeyed(keyed.get(), 4, 4, src.get(), kRasterColorKey, nullptr, 0, static_cast<float>(M_PI));
    EXPECT_EQ(get(*keyed, 5, 5), 9u);
    EXPECT_EQ(get(*keyed, 2, 2), 2u);
    auto other = blank(8, 8, kRasterArgb8888, 9);
    rasterBlitKeyed(other.get(), 4, 4, src.get(), kRasterColorKey, nullptr, 0, 1.0f);
    EXPECT_EQ(get(*other, 4, 4), 9u);
}

TEST(RasterBlitOverlap, SelfBlitReadsTheSourceFirst)
{
    struct Case {
        int mode, x, y, t;
        const char* want;
    };
    // Moving right by one must give 1 1 2 3; copying left to right in place would read pixels
    // already overwritten and smear the first across the row as 1 1 1 1. Columns or rows the moved
    // picture does not cover keep their old values, like the last 4 in 2 3 4 4.
    const Case cases[] = {
        {kRasterModeCopy, 1, 0, 0, "1 1 2 3\n17 17 18 19\n33 33 34 35\n"},
        {kRasterModeCopy, -1, 0, 0, "2 3 4 4\n18 19 20 20\n34 35 36 36\n"},
        {kRasterModeCopy, 0, 1, 0, "1 2 3 4\n1 2 3 4\n17 18 19 20\n"},
        {kRasterModeCopy, 0, -1, 0, "17 18 19 20\n33 34 35 36\n33 34 35 36\n"},
        {kRasterModeCopy, 0, 0, 4, "4 3 2 1\n20 19 18 17\n36 35 34 33\n"},
        {kRasterModeCopy, 0, 0, 1, "36 35 34 33\n20 19 18 17\n4 3 2 1\n"},
        {kRasterModeKey, 1, 1, 0, "1 2 3 4\n17 1 2 3\n33 17 18 19\n"},
        {kRasterModeAlpha, 1, 0, 0, "1 1 2 3\n17 17 18 19\n33 33 34 35\n"},
    };
    for (const Case& c : cases) {
        auto s = numbered(4, 3);
        switch (c.mode) {
        case kRasterModeCopy: rasterBlit(s.get(), c.x, c.y, s.get(), nullptr, c.t); break;
        case kRasterModeKey: rasterBlitKeyed(s.get(), c.x, c.y, s.get(), kRasterColorKey); break;
        default: rasterBlitAlpha(s.get(), c.x, c.y, s.get(), 255); break;
        }
        EXPECT_EQ(dump(*s), c.want) << c.mode << " " << c.x << "," << c.y << " t" << c.t;
    }
    // Rotation about the centre onto itself.
    auto s = numbered(4, 4);
    // The expected picture has to be drawn first, because the second call overwrites its own
    // source.
    auto expected = blank(4, 4);
    rasterBlitKeyed(expected.get(), 2, 2, s.get(), kRasterColorKey, nullptr, 0, 0.5f);
    rasterBlitKeyed(s.get(), 2, 2, s.get(), kRasterColorKey, nullptr, 0, 0.5f);
    // Zeros in the expected picture mark places the rotation did not reach; on the surface itself
    // these still hold the old numbers, so they are left out.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if (get(*expected, x, y) != 0) {
                EXPECT_EQ(get(*s, x, y), get(*expected, x, y)) << x << "," << y;
            }
}

TEST(RasterCopy, PlainAndTransformed)
{
    auto src = numbered(3, 5);
    auto copy = rasterCopy(src.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(dump(*copy), dump(*src));

    struct Case {
        int t, w, h;
    };
    for (const Case& c :
        {Case {2, 5, 3}, {3, 5, 3}, {1, 3, 5}, {4, 3, 5}, {5, 3, 5}, {0, 0, 0}, {6, 0, 0}, {9, 0, 0}}) {
        // The numbers 0, 6 and 9 return an empty 0 x 0 surface, not null; null is the answer for a
        // source without a format. 2 and 3 swap the sides, so 3 x 5 becomes 5 x 3.
        auto t = rasterCopyTransformed(src.get(), c.t);
        ASSERT_NE(t, nullptr) << c.t;
        EXPECT_EQ(t->buffer.width, c.w) << c.t;
        EXPECT_EQ(t->buffer.height, c.h) << c.t;
        if (c.w) {
            // Holds copy and blit to the same meaning of each transform number.
            auto viaBlit = blank(c.w, c.h);
            rasterBlit(viaBlit.get(), 0, 0, src.get(), nullptr, c.t);
            EXPECT_EQ(dump(*t), dump(*viaBlit)) << c.t;
        }
    }
    RasterSurface none(kRasterFormatNone, 2, 2);
    EXPECT_EQ(rasterCopyTransformed(&none, 1), nullptr);

    auto indexed = blank(2, 1, kRasterIndex8, 1);
    indexed->buffer.palette->setColor(1, 0x123456);
    ASSERT_TRUE(rasterTransformInPlace(indexed.get(), 2));
    EXPECT_EQ(indexed->buffer.width, 1);
    EXPECT_EQ(indexed->buffer.height, 2);
    EXPECT_EQ(indexed->buffer.palette->getColor(1), 0x123456u);  // colours survive

    uint16_t memory[4] = {};
    RasterSurface wrapped(RasterBuffer {kRasterRgb565, 2, 2, 4, memory, nullptr, 1});
    EXPECT_FALSE(rasterTransformInPlace(&wrapped, 1));  // owns no pixels
}

TEST(RasterBlitCopy, UnusableSourcesDrawNothing)
{
    // Sixteen values fill 4 x 4 pixels; the seventeenth keeps the source that starts one byte late
    // inside the array.
    static uint16_t memory[17] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
        0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    const RasterBuffer sources[] = {
        {kRasterRgb565, 4, 4, 8, memory, nullptr, 0},  // not valid
        {kRasterRgb565, 4, 4, 8, nullptr, nullptr, 1},  // no pixels
        {kRasterRgb565, 4, 4, 8, reinterpret_cast<uint8_t*>(memory) + 1, nullptr, 1},  // misaligned
        {kRasterRgb565, 4, 4, 7, memory, nullptr, 1},  // odd pitch
        {kRasterFormatNone, 4, 4, 8, memory, nullptr, 1},
        {kRasterRgb555, 4, 4, 8, memory, nullptr, 1},  // no worker reads it
    };
    for (const RasterBuffer& b : sources) {
        RasterSurface src(b);
        // The same source goes through the copy, keyed, constant-alpha and rotating calls, and the
        // target must still be all zero after them.
        auto dst = blank(4, 4);
        rasterBlit(dst.get(), 0, 0, &src);
        rasterBlitKeyed(dst.get(), 0, 0, &src, kRasterColorKey);
        rasterBlitAlpha(dst.get(), 0, 0, &src, 128);
        rasterBlitKeyed(dst.get(), 2, 2, &src, kRasterColorKey, nullptr, 0, 1.0f);
        EXPECT_EQ(dump(*dst), ". . . .\n. . . .\n. . . .\n. . . .\n") << b.format << " " << b.pitch;
    }
}
