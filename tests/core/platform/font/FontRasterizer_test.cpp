/*
 * Checks the rasterizer's metrics, its choice of face and its coverage masks with the face files
 * found on the machine. The drawing tests take a cell's width from advance() and its height from
 * height(), let renderCell fill a mask of that many bytes, row by row, and look for ink above or
 * below the baseline, which lies at row ascent().
 */
#include "platform/FontRasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

using platform::FontRasterizer;

namespace {

// The check here is not fatal, as gtest's ASSERT macros cannot be used in a function that returns
// a value. Callers therefore have to assert the pointer before they use it.
std::unique_ptr<FontRasterizer> openFace(const char16_t* name, int height, FontRasterizer::Style style = {})
{
    auto f = FontRasterizer::open(name, height, style);
    EXPECT_NE(f, nullptr) << "no face file under " << platform::fontDirectory();
    return f;
}

// The sum starts from an int, so it does not wrap at 255 as a sum of bytes would.
int ink(const std::vector<uint8_t>& mask)
{
    return std::accumulate(mask.begin(), mask.end(), 0);
}

}  // namespace

TEST(FontRasterizer, EmHeightAndCellHeightGiveConsistentMetrics)
{
    // A negative height asks for an em size, here 12 pixels; a positive one, as in the 14 below,
    // fixes the whole cell, ascent plus descent.
    auto em = openFace(u"Tahoma", -12);
    ASSERT_TRUE(em);
    EXPECT_GT(em->ascent(), 0);
    EXPECT_GT(em->descent(), 0);
    EXPECT_EQ(em->height(), em->ascent() + em->descent());
    // A cell height without internal leading is taller than the em size.
    EXPECT_GT(em->height(), 12);

    auto cell = openFace(u"Tahoma", 14);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->height(), 14);
    EXPECT_GT(cell->ascent(), cell->descent());
}

TEST(FontRasterizer, FixedWidthNameMapsToMonoFace)
{
    auto mono = openFace(u"Courier New", -12);
    auto sans = openFace(u"Tahoma", -12);
    ASSERT_TRUE(mono && sans);
    EXPECT_NE(mono->fileName().find("Mono"), std::string::npos);
    EXPECT_EQ(sans->fileName().find("Mono"), std::string::npos);
    EXPECT_EQ(mono->advance(u'i'), mono->advance(u'W'));
    EXPECT_LT(sans->advance(u'i'), sans->advance(u'W'));
}

TEST(FontRasterizer, BoldIsWiderAndOpensForEveryStyle)
{
    auto plain = openFace(u"Tahoma", -20);
    auto bold = openFace(u"Tahoma", -20, {true, false, false});
    ASSERT_TRUE(plain && bold);
    EXPECT_GT(bold->advance(u'm'), plain->advance(u'm'));
    // The three low bits of s run through all eight combinations of the style flags: 5 sets the
    // first and the third.
    for (int s = 0; s < 8; ++s) {
        FontRasterizer::Style st {(s & 1) != 0, (s & 2) != 0, (s & 4) != 0};
        EXPECT_TRUE(FontRasterizer::open(u"Courier New", -11, st)) << "style " << s;
    }
}

TEST(FontRasterizer, CellCoverageHasInkOnlyWhereGlyphsAre)
{
    auto f = openFace(u"Tahoma", -16);
    ASSERT_TRUE(f);
    const int h = f->height();

    const int wM = f->advance(u'M');
    // A zero width would leave the mask empty, and the max_element result below could not be
    // dereferenced.
    ASSERT_GT(wM, 0);
    std::vector<uint8_t> m(static_cast<size_t>(wM * h));
    ASSERT_TRUE(f->renderCell(u'M', m.data(), wM, h));
    EXPECT_EQ(*std::max_element(m.begin(), m.end()), 255);
    // 'M' sits on the baseline: no ink below it, ink in the row above it.
    for (int y = f->ascent(); y < h; ++y) {
        for (int x = 0; x < wM; ++x) {
            EXPECT_EQ(m[static_cast<size_t>(y * wM + x)], 0) << x << "," << y;
        }
    }
    int above = 0;
    for (int x = 0; x < wM; ++x) {
        above += m[static_cast<size_t>((f->ascent() - 1) * wM + x)];
    }
    EXPECT_GT(above, 0);

    const int wSp = f->advance(u' ');
    ASSERT_GT(wSp, 0);
    // Filled with 7 beforehand, so that a sum of zero shows that renderCell clears the cell and
    // does not merely add ink to it.
    std::vector<uint8_t> sp(static_cast<size_t>(wSp * h), 7);
    ASSERT_TRUE(f->renderCell(u' ', sp.data(), wSp, h));
    EXPECT_EQ(ink(sp), 0);

    // 'g' descends below the baseline.
    const int wg = f->advance(u'g');
    std::vector<uint8_t> g(static_cast<size_t>(wg * h));
    ASSERT_TRUE(f->renderCell(u'g', g.data(), wg, h));
    int below = 0;
    for (int y = f->ascent(); y < h; ++y) {
        for (int x = 0; x < wg; ++x) {
            below += g[static_cast<size_t>(y * wg + x)];
        }
    }
    EXPECT_GT(below, 0);
}

TEST(FontRasterizer, UnderlineInksTheWholeCellWidth)
{
    auto f = openFace(u"Tahoma", -16, {false, false, true});
    ASSERT_TRUE(f);
    const int w = f->advance(u' ');
    const int h = f->height();
    std::vector<uint8_t> m(static_cast<size_t>(w * h));
    ASSERT_TRUE(f->renderCell(u' ', m.data(), w, h));
    bool fullRow = false;
    for (int y = f->ascent(); y < h; ++y) {
        // A space has no ink of its own, so a row that is 255 from edge to edge can only be the
        // underline. One such row at or below the baseline is enough, whatever its position or
        // thickness.
        fullRow |= std::all_of(m.begin() + y * w, m.begin() + (y + 1) * w, [](uint8_t v) { return v == 255; });
    }
    EXPECT_TRUE(fullRow);
}

TEST(FontRasterizer, OddInputsAreRefusedOrHarmless)
{
    EXPECT_EQ(FontRasterizer::open(u"Tahoma", 0, {}), nullptr);
    auto f = openFace(u"", -10);  // a face without a name still gets the proportional face
    ASSERT_TRUE(f);
    std::vector<uint8_t> small(4, 9);
    // A cell narrower than the glyph cuts it instead of writing past the mask.
    EXPECT_TRUE(f->renderCell(u'W', small.data(), 1, 4));
    EXPECT_FALSE(f->renderCell(u'W', nullptr, 1, 4));
    EXPECT_FALSE(f->renderCell(u'W', small.data(), 0, 4));
    // A lone surrogate half renders the missing-glyph box rather than failing.
    EXPECT_GT(f->advance(char16_t(0xD800)), 0);
}
