/*
 * Checks fills, lines, outlines, spans, triangles and arcs pixel by pixel on small surfaces, where
 * a different rounding or edge rule shows at once. Most tests go through one helper that clears an
 * RGB565 surface, sets a clip, runs the drawing call and turns the result into rows of '#' and
 * '.', to be compared with a picture in the test. The others read pixels directly, to cover
 * further formats or to count. Coordinates near the 32-bit limits are held to exact pictures too.
 */
#include "RasterTestUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

using namespace rastertest;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint16_t kInk = 0xFFFF;

// An empty clip stands for no clip at all and leaves the whole surface open, so this helper cannot
// be used to test drawing under an empty clip.
std::string draw(int w, int h, const std::function<void(RasterSurface&)>& f, RasterRect clip = {0, 0, 0, 0})
{
    RasterSurface s(kRasterRgb565, w, h);
    fillAll(s, 0);
    if (!clip.isEmpty())
        s.setClip(clip);
    f(s);
    return picture(s, kInk);
}

}  // namespace

TEST(RasterFill, PerFormat)
{
    struct Case {
        int format;
        uint32_t expect;
        bool written;
    };
    // Only RGB565 and ARGB8888 have a colour conversion. The other written formats receive 0,
    // which is what rasterConvertColor returns for them, while BGR888 is not filled and keeps its
    // old pixels.
    const Case cases[] = {{kRasterRgb565, 0xF81F, true}, {kRasterArgb8888, 0x80FF00FF, true}, {kRasterIndex8, 0, true},
        {kRasterAlpha8, 0, true}, {kRasterRgb565Swapped, 0, true}, {kRasterRgba8888, 0, true},
        {kRasterBgr888, 0x123456, false}};
    for (const Case& c : cases) {
        RasterSurface s(c.format, 4, 3);
        fillAll(s, 0x123456);
        rasterFillRect(&s, {1, 1, 10, 10}, 0x80FF00FF);
        // The fill starts at (1, 1), so this corner keeps the background, cut to the pixel size:
        // 0x123456 reads back as 0x56 from one byte and 0x3456 from two.
        EXPECT_EQ(get(s, 0, 0),
            rasterBytesPerPixel(c.format) == 1       ? 0x56u
                : rasterBytesPerPixel(c.format) == 2 ? 0x3456u
                                                     : 0x123456u)
            << c.format;
        EXPECT_EQ(get(s, 3, 2), c.written ? c.expect : 0x123456u) << c.format;
    }
}

TEST(RasterFill, ClipAtEveryEdge)
{
    const std::string want = "......\n"
                             ".###..\n"
                             ".###..\n"
                             "......\n";
    EXPECT_EQ(draw(6, 4,
                  [](RasterSurface& s) {
                      rasterFillRect(&s, {-100, -100, 1000, 1000}, kWhite);
                  },
                  {1, 1, 3, 2}),
        want);
    // The right edge is INT_MIN + INT_MAX = -1, so the rectangle ends before column 0 despite its
    // size.
    EXPECT_EQ(draw(6, 4,
                  [](RasterSurface& s) {
                      rasterFillRect(&s, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, kWhite);
                  }),
        "......\n......\n......\n......\n");
    EXPECT_EQ(draw(3, 2, [](RasterSurface& s) { rasterFillRect(&s, {0, 0, 0, 5}, kWhite); }), "...\n...\n");
}

TEST(RasterLine, ExactPixels)
{
    struct Case {
        RasterPoint a, b;
        const char* want;
    };
    // A line is drawn between its clipped ends, not along its original slope. For (-6, -2) to (12,
    // 4) the line enters at (0, 0) and at x = 5 has y = 1.67, cut to 1; the picture is that of a
    // line from (0, 0) to (5, 1), three pixels on each row.
    const Case cases[] = {
        {{0, 0}, {3, 1}, "##....\n..##..\n......\n"},
        {{3, 1}, {0, 0}, "##....\n..##..\n......\n"},  // symmetric: same pixels reversed
        {{5, 1}, {0, 1}, "......\n######\n......\n"}, {{1, 0}, {1, 2}, ".#....\n.#....\n.#....\n"},
        {{0, 0}, {2, 2}, "#.....\n.#....\n..#...\n"}, {{0, 2}, {5, 0}, "....##\n..##..\n##....\n"},
        {{-6, -2}, {12, 4}, "###...\n...###\n......\n"},  // both ends moved onto the clip edges
        {{-100, 1}, {100, 1}, "......\n######\n......\n"},
        {{-100000, -100000}, {100000, 100000}, "#.....\n.#....\n..#...\n"},  // products beyond 32 bits
        {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, "#.....\n.#....\n..#...\n"},
        {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX - 1}, "#.....\n.#....\n..#...\n"},  // products beyond 64 bits
        {{7, -1}, {9, 5}, "......\n......\n......\n"},  // entirely right of the surface
    };
    for (const Case& c : cases)
        EXPECT_EQ(draw(6, 3, [&](RasterSurface& s) { rasterDrawLine(&s, c.a, c.b, kWhite); }), c.want)
            << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
}

TEST(RasterLine, EveryPixelOnceFromEndToEnd)
{
    // Lines from the centre to every point of a ring: the pixel count is the
    // longer extent plus one, and both ends are drawn.
    for (int ex = 0; ex <= 20; ++ex) {
        for (int ey = 0; ey <= 20; ++ey) {
            RasterSurface s(kRasterRgb565, 21, 21);
            fillAll(s, 0);
            rasterDrawLine(&s, {10, 10}, {ex, ey}, kWhite);
            int count = 0;
            for (int y = 0; y < 21; ++y)
                for (int x = 0; x < 21; ++x)
                    count += get(s, x, y) == kInk;
            // For the end (20, 13) the extents are 10 and 3, which makes 11 pixels. The end (10,
            // 10) is the start itself and leaves one.
            EXPECT_EQ(count, std::max(std::abs(ex - 10), std::abs(ey - 10)) + 1) << ex << "," << ey;
            EXPECT_EQ(get(s, ex, ey), kInk);
            EXPECT_EQ(get(s, 10, 10), kInk);
        }
    }
}

TEST(RasterRectOutline, CoversOneMorePixel)
{
    // Width and height are distances between the outer lines, so 3 x 2 touches columns 1 to 4 and
    // rows 0 to 2, and a 0 x 0 outline is still one pixel.
    EXPECT_EQ(draw(5, 4,
                  [](RasterSurface& s) {
                      rasterDrawRect(&s, {1, 0, 3, 2}, kWhite);
                  }),
        ".####\n.#..#\n.####\n.....\n");
    EXPECT_EQ(draw(3, 2, [](RasterSurface& s) { rasterDrawRect(&s, {0, 0, 0, 0}, kWhite); }), "#..\n...\n");
    EXPECT_EQ(draw(3, 2,
                  [](RasterSurface& s) {
                      rasterDrawRect(&s, {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, kWhite);
                  }),
        "...\n...\n");
}

TEST(RasterSpan, EndExcludedAndClipped)
{
    EXPECT_EQ(draw(6, 2, [](RasterSurface& s) { rasterFillSpan(&s, 1, 4, 0, kWhite); }), ".###..\n......\n");
    EXPECT_EQ(draw(6, 2, [](RasterSurface& s) { rasterFillSpan(&s, 4, 4, 0, kWhite); }), "......\n......\n");
    // With the end at INT_MIN, a last column worked out as end minus one would wrap round to
    // INT_MAX.
    EXPECT_EQ(
        draw(6, 2, [](RasterSurface& s) { rasterFillSpan(&s, INT_MIN, INT_MIN, 1, kWhite); }), "......\n......\n");
    EXPECT_EQ(
        draw(6, 2, [](RasterSurface& s) { rasterFillSpan(&s, -5, 100, 1, kWhite); }, {2, 0, 2, 2}), "......\n..##..\n");
}

TEST(RasterTriangle, RowsAndEdges)
{
    struct Case {
        RasterPoint a, b, c;
        const char* want;
    };
    // Edges are cut down to whole columns, and the right column and the bottom row are left out.
    // In the fourth case row 3 has its edges at 0.5 and 4.25, cut to 0 and 4, so columns 0 to 3
    // are painted; row 0 has no width and stays empty.
    const Case cases[] = {
        {{0, 0}, {4, 0}, {0, 4}, "####..\n###...\n##....\n#.....\n......\n"},
        {{0, 4}, {0, 0}, {4, 0}, "####..\n###...\n##....\n#.....\n......\n"},  // order does not matter
        {{0, 2}, {5, 2}, {3, 2}, "......\n......\n......\n......\n......\n"},  // flat: nothing
        {{2, 0}, {5, 4}, {0, 4}, "......\n.#....\n.##...\n####..\n......\n"},
        {{-50, -50}, {50, -50}, {0, 50}, "######\n######\n######\n######\n######\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(draw(6, 5, [&](RasterSurface& s) { rasterFillTriangle(&s, c.a, c.b, c.c, kWhite); }), c.want);
}

TEST(RasterTriangle, HugeCoordinatesClipQuickly)
{
    const std::string full = "####\n####\n####\n";
    // The triangle is over four billion rows high, so the rows above the clip have to be skipped
    // by calculation rather than walked one by one.
    EXPECT_EQ(draw(4, 3,
                  [](RasterSurface& s) {
                      rasterFillTriangle(&s, {INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {0, INT_MAX}, kWhite);
                  }),
        full);
    // The flat top edge lies at y = 1, which leaves row 0 blank.
    EXPECT_EQ(draw(4, 3,
                  [](RasterSurface& s) {
                      rasterFillTriangle(&s, {-2000000000, 1}, {2000000000, 1}, {0, 2000000000}, kWhite);
                  }),
        "....\n####\n####\n");
}

TEST(RasterArc, SectorsAndDirections)
{
    struct Case {
        int start, arc;
        const char* want;
    };
    // Angle 0 points right and positive sweeps turn counter-clockwise on the screen: 0 to 90 fills
    // the upper right quarter, and -90 the lower right. Radius 3 paints two pixels each way from
    // the centre.
    const Case cases[] = {
        {0, 0, "........\n........\n........\n........\n........\n........\n........\n........\n"},
        {0, 90, "........\n........\n....##..\n....##..\n........\n........\n........\n........\n"},
        {0, -90, "........\n........\n........\n........\n....##..\n....##..\n........\n........\n"},
        {90, 90, "........\n........\n..##....\n..##....\n........\n........\n........\n........\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(draw(8, 8,
                      [&](RasterSurface& s) {
                          rasterFillArc(&s, {4, 4}, {3, 3}, c.start, c.arc, kWhite);
                      }),
            c.want)
            << c.start << " " << c.arc;
}

TEST(RasterArc, FullTurnAndClampedSweeps)
{
    const std::string full = draw(9, 9, [](RasterSurface& s) { rasterFillArc(&s, {4, 4}, {4, 4}, 0, 360, kWhite); });
    EXPECT_EQ(
        full, ".........\n..####...\n.######..\n.######..\n.######..\n.######..\n..####...\n.........\n.........\n");
    EXPECT_EQ(draw(9, 9, [](RasterSurface& s) { rasterFillArc(&s, {4, 4}, {4, 4}, 0, -360, kWhite); }), full);
    // Sweeps beyond a full turn are held to 360 either way; INT_MIN has to be clamped before its
    // sign is changed, as it has no positive counterpart.
    EXPECT_EQ(draw(9, 9,
                  [](RasterSurface& s) {
                      rasterFillArc(&s, {4, 4}, {4, 4}, 0, INT_MIN, kWhite);
                  }),
        draw(9, 9, [](RasterSurface& s) {
            rasterFillArc(&s, {4, 4}, {4, 4}, 0, -360, kWhite);
        }));
    EXPECT_EQ(draw(9, 9, [](RasterSurface& s) { rasterFillArc(&s, {4, 4}, {4, 4}, 0, INT_MAX, kWhite); }), full);
    // Radii and centres far outside the surface clamp instead of overflowing.
    draw(9, 9, [](RasterSurface& s) {
        rasterFillArc(&s, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, INT_MIN, 360, kWhite);
    });
}
