/*
 * Exercises images from creation through pixel access, transformed copies, palettes and drawing
 * contexts. The tests build an image in a chosen raster format, then read raw stored values with
 * pixels() or ARGB values with getRGB, so storage and conversion are checked apart. Failures go
 * through expectRaise, which matches the exception code and, where a site is given, the number in
 * the debug line, so two checks raising the same class stay distinguishable. Each test builds its
 * own images, so the tests need no order among themselves.
 */
#include "basalt/src/razterizer/microedition/lcdui/DImageRaz.h"

#include <gtest/gtest.h>

#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"
#include "basalt/src/razterizer/microedition/lcdui/DPaletteRaz.h"
#include "tests/core/basalt/src/razterizer/microedition/lcdui/GfxTestUtil.h"

using namespace gfxtest;

namespace {

// Drops the high byte of each UTF-16 unit, which loses nothing for the plain ASCII names compared
// here.
std::string narrow(const DRef<DString>& s)
{
    std::string out;
    for (char16_t c : s->view())
        out += static_cast<char>(c);
    return out;
}

}  // namespace

TEST(DImageRaz, NewImagesAreWhiteAndNamedBySize)
{
    DRef<DImageRaz> rgb = DImageRaz::createMutable(3, 2);
    EXPECT_EQ(rgb->surface->format(), kRasterRgb565);
    EXPECT_EQ(pixels(*rgb), std::vector<uint32_t>(6, 0xFFFF));
    EXPECT_EQ(narrow(rgb->getName()), "(DImageRaz) Size: 3x2");
    EXPECT_EQ(rgb->getWidth(), 3);
    EXPECT_EQ(rgb->getHeight(), 2);
    EXPECT_TRUE(rgb->isMutable());
    EXPECT_FALSE(rgb->transparent);
    EXPECT_EQ(rgb->getFrameDelay(), 0);

    // White in this format includes full alpha, so the expected value is 0xFFFFFFFF and not
    // 0x00FFFFFF.
    DRef<DImageRaz> argb = DImageRaz::create(2, 2, kRasterArgb8888);
    EXPECT_EQ(pixels(*argb), std::vector<uint32_t>(4, 0xFFFFFFFF));
}

TEST(DImageRaz, ImagesWithoutPixelsAreRefused)
{
    // Zero is an accepted size; the refusals below concern negative sizes and sizes too large to
    // hold. At two bytes a pixel, a row of 0x40000000 pixels needs 0x80000000 bytes, one more than
    // a signed 32-bit integer can express.
    EXPECT_EQ(DImageRaz::createMutable(0, 0)->getWidth(), 0);
    for (auto [w, h] : {std::pair {0x40000000, 1}, std::pair {-1, 4}, std::pair {4, -1}}) {
        SCOPED_TRACE(w);
        // The init captures copy w and h because C++17 lambdas cannot capture structured bindings
        // by name.
        expectRaise([w = w, h = h] { DImageRaz::createMutable(w, h); }, kNull, "DImageRaz(1001)");
    }
}

TEST(DImageRaz, RgbImageKeepsAlphaOnlyWhenAsked)
{
    DRef<DintArray> argb = intArray({0x80FF0000, 0x0000FF00, int32_t(0xFFFF00FF), 0x12345678});

    DRef<DImageRaz> withAlpha = DImageRaz::createRGBImage(argb, 2, 2, true);
    EXPECT_EQ(withAlpha->surface->format(), kRasterArgb8888);
    EXPECT_EQ(pixels(*withAlpha), (std::vector<uint32_t> {0x80FF0000, 0x0000FF00, 0xFFFF00FF, 0x12345678}));

    DRef<DImageRaz> opaque = DImageRaz::createRGBImage(argb, 2, 2, false);
    EXPECT_EQ(opaque->surface->format(), kRasterRgb565);
    // Packing keeps the top 5, 6 and 5 bits and ignores alpha. For 0x12345678, red 0x34 gives 6,
    // green 0x56 gives 21 and blue 0x78 gives 15, so the result is 0x3000 + 0x02A0 + 0x000F =
    // 0x32AF.
    EXPECT_EQ(pixels(*opaque), (std::vector<uint32_t> {0xF800, 0x07E0, 0xF81F, 0x32AF}));
    EXPECT_FALSE(opaque->transparent);

    // Rows rowBytes apart: the second row starts at element 3.
    DRef<DImageRaz> spaced = DImageRaz::createRGBImage(intArray({1, 2, 99, 3, 4, 99}), 2, 2, 12, true);
    // A row size of 12 bytes is three 32-bit values, so the 99 after each pair is padding and must
    // not reach the image.
    EXPECT_EQ(pixels(*spaced), (std::vector<uint32_t> {1, 2, 3, 4}));
}

TEST(DImageRaz, RgbImageRejectsBadArguments)
{
    const std::string site = "DImageRaz(";
    struct Case {
        DRef<DintArray> array;
        int w, h, rowBytes;  // rowBytes < 0: the form without a row size
        int32_t code;
        int line;
    };
    // The expected numbers differ between the two overloads, which shows that each form does its
    // own checking. With 16-byte rows the second row starts at element 4, just past a four-value
    // array. A product of 0x10000 by 0x10000 cut to 32 bits would be 0 and would slip under a
    // length check.
    Case cases[] = {
        {DRef<DintArray>(), 1, 1, -1, kNull, 1023}, {intArray({1}), 0, 1, -1, kIllegal, 1026},
        {intArray({1}), 1, -5, -1, kIllegal, 1026}, {intArray({1, 2, 3}), 2, 2, -1, kArrayIndex, 1029},
        {intArray({1, 2, 3}), 0x10000, 0x10000, -1, kArrayIndex, 1029},  // w * h overflows 32 bits
        {DRef<DintArray>(), 1, 1, 4, kNull, 1070}, {intArray({1}), 1, 0, 4, kIllegal, 1073},
        {intArray({1, 2, 3, 4}), 1, 1, 6, kIllegal, 1073},  // rows not whole values
        {intArray({1, 2, 3, 4}), 2, 2, 16, kArrayIndex, 1076},  // second row beyond the array
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        expectRaise(
            [&] {
                if (c.rowBytes < 0)
                    DImageRaz::createRGBImage(c.array, c.w, c.h, true);
                else
                    DImageRaz::createRGBImage(c.array, c.w, c.h, c.rowBytes, true);
            },
            c.code, site + std::to_string(c.line) + ")");
    }
    // Overlapping rows inside the array are fine.
    EXPECT_EQ(pixels(*DImageRaz::createRGBImage(intArray({1, 2, 3, 4}), 2, 2, 4, true)),
        (std::vector<uint32_t> {1, 2, 2, 3}));
}

TEST(DImageRaz, GetRgbReadsARegionAndChecksIt)
{
    // Row 0 is red, green, blue; row 1 is white, the colour key 0xF81F, black. The target starts
    // filled with 7 so that untouched elements can be told from written ones.
    DRef<DImageRaz> image = imageOf(kRasterRgb565, 3, 2, {0xF800, 0x07E0, 0x001F, 0xFFFF, 0xF81F, 0x0000});
    DRef<DintArray> out = intArray(std::vector<int32_t>(8, 7));

    // The region starts at x = 1, so it covers green and blue, then the key and black. Widening
    // fills the low bits with zeros: green 63 becomes 0xFC and blue 31 becomes 0xF8, not 0xFF. The
    // key leaves its target element as it was.
    image->getRGB(out, 0, 2, 1, 0, 2, 2);
    EXPECT_EQ(std::vector<int32_t>(out->data(), out->data() + 4),
        (std::vector<int32_t> {int32_t(0xFF00FC00), int32_t(0xFF0000F8), 7 /* key skipped */, int32_t(0xFF000000)}));

    // The offset moves where the region lands.
    DRef<DintArray> shifted = intArray(std::vector<int32_t>(4, 7));
    image->getRGB(shifted, 3, 1, 0, 0, 1, 1);
    EXPECT_EQ(shifted->data()[3], int32_t(0xFFF80000));
    EXPECT_EQ(shifted->data()[0], 7);

    struct Case {
        int offset, scan, x, y, w, h;
        int32_t code;
        // Zero means that just the exception code is compared, because expectRaise skips the debug
        // text for an empty site.
        int line;
    };
    const Case cases[] = {
        {0, 3, -1, 0, 1, 1, kIllegal, 1353}, {0, 3, 0, -1, 1, 1, kIllegal, 1355},
        {0, 3, 1, 0, 3, 1, kIllegal, 1357},  // x + width one past the edge
        {0, 3, 0, 1, 1, 2, kIllegal, 1359}, {0, 3, 0, 0, 3, 2, kArrayIndex, 0},  // needs 6 of 5 values
        {3, 2, 0, 0, 2, 2, kArrayIndex, 0},  // offset pushes the last row out
        {-1, 2, 0, 0, 1, 1, kArrayIndex, 0},
        {4, -3, 0, 0, 3, 2, kArrayIndex, 0},  // a backwards row lands before element 0
    };
    // Five values are one short of the whole 3x2 image: with a scan of 3 the last pixel lands at 3
    // + 2 = 5, while the highest index is 4.
    DRef<DintArray> small = intArray(std::vector<int32_t>(5, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        expectRaise([&] { image->getRGB(small, c.offset, c.scan, c.x, c.y, c.w, c.h); }, c.code,
            c.line ? "DImageRaz(" + std::to_string(c.line) + ")" : "");
    }
    image->getRGB(small, 0, 3, 0, 0, 3, 1);  // x + width equal to the width is fine
    image->getRGB(small, 0, INT32_MAX, 0, 0, 3, 1);  // one row: the step is never taken
    // With two rows the step counts: the second row would start at element INT32_MAX, far outside
    // the array.
    expectRaise([&] { image->getRGB(small, 0, INT32_MAX, 0, 0, 1, 2); }, kArrayIndex);
    expectRaise([&] { image->getRGB(DRef<DintArray>(), 0, 1, 0, 0, 1, 1); }, kNull);
}

TEST(DImageRaz, ClearToColourKeyMakesEveryPixelSkipped)
{
    // The key is magenta in both formats, but the ARGB form carries zero alpha, so it differs from
    // opaque magenta 0xFFFF00FF.
    for (auto [format, key] : {std::pair {kRasterRgb565, 0xF81Fu}, std::pair {kRasterArgb8888, 0x00FF00FFu}}) {
        SCOPED_TRACE(format);
        DRef<DImageRaz> image = DImageRaz::create(2, 2, format);
        image->clearToColourKey();
        EXPECT_TRUE(image->transparent);
        EXPECT_EQ(pixels(*image), std::vector<uint32_t>(4, key));

        // Skipped pixels show up as values left alone: the array keeps its 5s here, and the canvas
        // below stays white after the draw.
        DRef<DintArray> out = intArray({5, 5, 5, 5});
        image->getRGB(out, 0, 2, 0, 0, 2, 2);
        EXPECT_EQ(std::vector<int32_t>(out->data(), out->data() + 4), std::vector<int32_t>(4, 5));

        DRef<DImageRaz> canvas = DImageRaz::createMutable(2, 2);
        canvas->getGraphics()->drawImage(image, 0, 0, 0, 0);
        EXPECT_EQ(pixels(*canvas), std::vector<uint32_t>(4, 0xFFFF));
    }
}

TEST(DImageRaz, TransformedCopies)
{
    // A B C
    // D E F
    DRef<DImageRaz> source = imageOf(kRasterRgb565, 3, 2, {0xA, 0xB, 0xC, 0xD, 0xE, 0xF});
    // Set by hand so that the loop can check that the flag travels with the copy.
    source->transparent = 1;
    struct Case {
        int transform, w, h;
        std::vector<uint32_t> pixels;
    };
    // Quarter turns swap the sides, so 3x2 becomes 2x3. For 90 degrees clockwise the left column
    // read upwards, D then A, becomes the top row.
    const Case cases[] = {
        {0, 3, 2, {0xA, 0xB, 0xC, 0xD, 0xE, 0xF}}, {2, 3, 2, {0xC, 0xB, 0xA, 0xF, 0xE, 0xD}},  // mirror
        {3, 3, 2, {0xF, 0xE, 0xD, 0xC, 0xB, 0xA}},  // 180
        {5, 2, 3, {0xD, 0xA, 0xE, 0xB, 0xF, 0xC}},  // 90 clockwise
        {6, 2, 3, {0xC, 0xF, 0xB, 0xE, 0xA, 0xD}},  // 270 clockwise
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transform);
        DRef<DImageRaz> copy = DImageRaz::createTransformed(source, c.transform);
        EXPECT_EQ(copy->getWidth(), c.w);
        EXPECT_EQ(copy->getHeight(), c.h);
        EXPECT_EQ(pixels(*copy), c.pixels);
        EXPECT_TRUE(copy->transparent);
        EXPECT_TRUE(copy->getName().isNull());
    }
    // The accepted transforms are not one range: 1, 4 and 7 are refused just like 8 and -1, so a
    // simple bounds check would not do.
    for (int bad : {1, 4, 7, 8, -1}) {
        SCOPED_TRACE(bad);
        expectRaise([&] { DImageRaz::createTransformed(source, bad); }, kIllegal, "DImageRaz(980)");
    }
    expectRaise([&] { DImageRaz::createTransformed(DRef<DImage>(), 0); }, kNull);
}

TEST(DImageRaz, PaletteAccess)
{
    DRef<DImageRaz> rgb = DImageRaz::createMutable(1, 1);
    EXPECT_FALSE(rgb->hasPalette());
    EXPECT_TRUE(rgb->getPalette().isNull());
    EXPECT_FALSE(rgb->setPalette(DRef<DPaletteRaz>(new DPaletteRaz(4))));

    // The pixel values are palette indexes here, so the three-entry palette set below must cover 1
    // and 2.
    DRef<DImageRaz> indexed = imageOf(kRasterIndex8, 2, 1, {1, 2});
    ASSERT_TRUE(indexed->hasPalette());
    DRef<DPaletteRaz> colours(new DPaletteRaz(intArray({0x000000, 0x123456, 0xABCDEF})));
    EXPECT_TRUE(indexed->setPalette(colours));
    expectRaise([&] { indexed->setPalette(DRef<DPaletteRaz>()); }, kNull);

    // getPalette hands out a copy; changing it leaves the image alone.
    DRef<DPalette> read = indexed->getPalette();
    EXPECT_EQ(read->getCount(), 3);
    EXPECT_EQ(read->getColor(1), 0x123456);
    read->setColor(1, 0);
    EXPECT_EQ(indexed->getPalette()->getColor(1), 0x123456);

    // A transformed copy carries indexes and palette.
    DRef<DImageRaz> mirrored = DImageRaz::createTransformed(indexed, 2);
    // Mirroring swaps the stored indexes and leaves the colours alone, so index 2 still means
    // 0xABCDEF in the copy.
    EXPECT_EQ(pixels(*mirrored), (std::vector<uint32_t> {2, 1}));
    EXPECT_EQ(mirrored->getPalette()->getColor(2), 0xABCDEF);

    // ARGB values read back through the palette.
    DRef<DintArray> out = intArray({0, 0});
    indexed->getRGB(out, 0, 2, 0, 0, 2, 1);
    // Palette entries come out as stored, with no alpha added: 0x123456, where a 565 pixel would
    // get 0xFF in its top byte.
    EXPECT_EQ(out->data()[0], 0x123456);
    EXPECT_EQ(out->data()[1], 0xABCDEF);
}

TEST(DImageRaz, NameTestIsExact)
{
    DRef<DImageRaz> image = DImageRaz::createMutable(1, 1);
    EXPECT_TRUE(image->instanceOf("DImageRaz"));
    // Neither a shorter nor a longer name matches, so a prefix comparison in either direction
    // would fail here.
    EXPECT_FALSE(image->instanceOf("DImage"));
    EXPECT_FALSE(image->instanceOf("DImageRazz"));
    EXPECT_STREQ(image->className(), "DImageRaz");
}

TEST(DImageRaz, ImageWithoutSurface)
{
    // What a transformed copy is when the raster core cannot make its pixels.
    DRef<DImageRaz> empty(new DImageRaz());
    expectRaise([&] { empty->getHeight(); }, kNull, "DImageRaz(203)");
    expectRaise([&] { empty->getWidth(); }, kNull, "DImageRaz(211)");
    expectRaise([&] { empty->getPalette(); }, kNull, "DImageRaz(228)");
    // getRGB reports the same number as getWidth, so with no surface it stops at the width lookup
    // before touching the array.
    expectRaise([&] { empty->getRGB(intArray({0}), 0, 1, 0, 0, 1, 1); }, kNull, "DImageRaz(211)");
    EXPECT_FALSE(empty->hasPalette());
    EXPECT_FALSE(empty->setPalette(DRef<DPaletteRaz>(new DPaletteRaz())));
    // Without a surface this does nothing, and the transparent flag must stay false too.
    empty->clearToColourKey();
    EXPECT_FALSE(empty->transparent);

    // A context is still handed out; its clip is zero wide and drawing through it must not raise.
    DRef<DGraphics> g = empty->getGraphics();
    g->fillRect(0, 0, 1, 1);
    EXPECT_EQ(g->getClipWidth(), 0);

    DRef<DImageRaz> copy = DImageRaz::createTransformed(empty, 2);
    EXPECT_FALSE(copy->surface);
}

TEST(DImageRaz, EachContextStartsFresh)
{
    DRef<DImageRaz> image = DImageRaz::createMutable(4, 4);
    DRef<DGraphics> first = image->getGraphics();
    // Changes translation, clip and colour on the first context, so that any state shared through
    // the image would show in the second.
    first->translate(1, 2);
    first->setClip(0, 0, 1, 1);
    first->setColor(0x123456);
    DRef<DGraphics> second = image->getGraphics();
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(second->getTranslateX(), 0);
    EXPECT_EQ(second->getClipWidth(), 4);
    EXPECT_EQ(second->getARGBColor(), int32_t(0xFF000000));
}

TEST(DImageRaz, TransformedCopyOfAFrameHasNoDelay)
{
    DRef<DImageRaz> frame = DImageRaz::createMutable(2, 1);
    // Transform 0 leaves the pixels in place, yet the copy still starts with a delay of 0 instead
    // of taking over 120.
    frame->frameDelay = 120;
    EXPECT_EQ(DImageRaz::createTransformed(frame, 0)->getFrameDelay(), 0);
}
