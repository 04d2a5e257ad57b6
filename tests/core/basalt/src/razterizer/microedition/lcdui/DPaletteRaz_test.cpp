/*
 * Checks the palette's size rules, its tolerance of bad indexes and the converted colour cache it
 * keeps for drawing. Colours go in through the constructor, setColor or setColors and are read
 * back as plain integers. The last test looks at the inner palette field directly, since the cache
 * state does not show through the getters.
 */
#include "basalt/src/razterizer/microedition/lcdui/DPaletteRaz.h"

#include <gtest/gtest.h>

#include "tests/core/basalt/src/razterizer/microedition/lcdui/GfxTestUtil.h"

using namespace gfxtest;

TEST(DPaletteRaz, ConstructorsGiveTheirCounts)
{
    EXPECT_EQ(DRef<DPaletteRaz>(new DPaletteRaz())->getCount(), 256);
    EXPECT_EQ(DRef<DPaletteRaz>(new DPaletteRaz(16))->getCount(), 16);
    // A negative count gives an empty palette instead of raising.
    EXPECT_EQ(DRef<DPaletteRaz>(new DPaletteRaz(-3))->getCount(), 0);

    DRef<DPaletteRaz> copy(new DPaletteRaz(intArray({0x112233, 0x445566, -1})));
    ASSERT_EQ(copy->getCount(), 3);
    DRef<DintArray> back = copy->getColors();
    ASSERT_EQ(back->length, 3);
    EXPECT_EQ(back->data()[0], 0x112233);
    EXPECT_EQ(back->data()[1], 0x445566);
    // The entry -1 comes back with all 32 bits intact, so the top byte is not masked off.
    EXPECT_EQ(back->data()[2], -1);

    expectRaise([] { DRef<DPaletteRaz>(new DPaletteRaz(DRef<DintArray>())); }, kNull);
}

TEST(DPaletteRaz, IndexesOutsideTheRangeAreIgnored)
{
    DRef<DPaletteRaz> p(new DPaletteRaz(intArray({1, 2, 3, 4})));
    p->setColor(-1, 0x777777);
    p->setColor(4, 0x777777);
    // Reading outside 0 to 3 yields 0, which a caller cannot tell from a stored black.
    EXPECT_EQ(p->getColor(-1), 0);
    EXPECT_EQ(p->getColor(4), 0);
    DRef<DintArray> all = p->getColors();
    EXPECT_EQ(std::vector<int32_t>(all->data(), all->data() + 4), (std::vector<int32_t> {1, 2, 3, 4}));
    p->setColor(3, 0x777777);
    EXPECT_EQ(p->getColor(3), 0x777777);
}

TEST(DPaletteRaz, SetColorsCopiesAtMostCountValues)
{
    DRef<DPaletteRaz> p(new DPaletteRaz(intArray({1, 2, 3})));
    p->setColors(intArray({7, 8, 9, 10, 11}));
    EXPECT_EQ(p->getCount(), 3);
    EXPECT_EQ(p->getColor(2), 9);

    // A shorter array replaces the leading entries and leaves the rest: entry 1 keeps the 8 from
    // the call before.
    p->setColors(intArray({5}));
    EXPECT_EQ(p->getColor(0), 5);
    EXPECT_EQ(p->getColor(1), 8);

    expectRaise([&] { p->setColors(DRef<DintArray>()); }, kNull);
}

TEST(DPaletteRaz, ValidCacheFollowsNewColours)
{
    DRef<DPaletteRaz> p(new DPaletteRaz(intArray({0x000000, 0x000000})));
    p->palette.prepare(kRasterRgb565);
    ASSERT_EQ(p->palette.cacheState, 1);
    // Replacing all colours after prepare refreshes the cache in the same format, so red reads
    // 0xF800 at once. A single setColor instead marks it stale by setting the state to 0.
    p->setColors(intArray({0xFF0000, 0x00FF00}));
    EXPECT_EQ(p->palette.cacheState, 1);
    EXPECT_EQ(p->palette.cache[0], 0xF800);
    EXPECT_EQ(p->palette.cache[1], 0x07E0);

    p->setColor(0, 0x0000FF);
    EXPECT_EQ(p->palette.cacheState, 0);
}
