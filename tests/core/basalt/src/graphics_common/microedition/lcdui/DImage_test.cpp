/*
 * Checks that static image creation goes through one installed factory, and that a factory turns
 * encoded bytes into images with or without a palette. The factory is process-wide state: the
 * first test clears it, installs one and clears it again at the end, while the second builds its
 * own factory and so does not depend on one being installed.
 */
#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"

#include <gtest/gtest.h>

#include "basalt/src/graphics_common/microedition/lcdui/DImageFactory.h"
#include "basalt/src/razterizer/microedition/lcdui/DImageFactoryRaz.h"
#include "basalt/src/razterizer/microedition/lcdui/DImageRaz.h"
#include "basalt/src/razterizer/microedition/lcdui/DPaletteRaz.h"
#include "basalt/src/common/io/DByteArrayInputStream.h"
#include "tests/core/basalt/src/razterizer/microedition/lcdui/GfxTestUtil.h"
#include "tests/support/ImageWriters.h"

using namespace gfxtest;

TEST(DImage, StaticCreationNeedsAnInstalledFactory)
{
    setImageFactory(nullptr);
    expectRaise([] { DImage::createMutableImage(2, 2); }, kNull);
    expectRaise([] { DImage::createRGBImage(intArray({1}), 1, 1, false); }, kNull);

    installRasterImageFactory();
    DRef<DImageFactory> factory = getImageFactory();
    ASSERT_TRUE(factory);
    EXPECT_STREQ(factory->className(), "DImageFactoryRaz");
    EXPECT_TRUE(factory->instanceOf("DImageFactoryRaz"));

    DRef<DImage> blank = DImage::createMutableImage(4, 3);
    EXPECT_TRUE(blank->instanceOf("DImageRaz"));
    EXPECT_EQ(blank->getWidth(), 4);

    // Transform 5 swaps the sides here, so 4 x 3 becomes 3 x 4, while 7 is refused. The raster
    // blitter numbers its transforms differently.
    DRef<DImage> turned = DImage::createTransformedImage(blank, 5);
    EXPECT_EQ(turned->getWidth(), 3);
    EXPECT_EQ(turned->getHeight(), 4);
    expectRaise([&] { DImage::createTransformedImage(blank, 7); }, kIllegal, "DImageRaz(980)");

    DRef<DImage> argb = DImage::createRGBImage(intArray({0x11223344}), 1, 1, true);
    DRef<DintArray> back = intArray({0});
    argb->getRGB(back, 0, 1, 0, 0, 1, 1);
    EXPECT_EQ(back->data()[0], 0x11223344);

    // Images outlive the factory that made them.
    setImageFactory(nullptr);
    EXPECT_EQ(blank->getHeight(), 3);
    expectRaise([] { DImage::createMutableImage(1, 1); }, kNull);
}

TEST(DImageFactoryRaz, DecodingOperationsReachTheDecoders)
{
    // A 2 x 1 palette PNG: red, blue.
    testimg::PngFixture spec;
    spec.width = 2;
    spec.colourType = PNG_COLOR_TYPE_PALETTE;
    spec.palette = {0xFF0000, 0x0000FF};
    spec.rows = {0, 1};
    std::vector<uint8_t> png = testimg::writePng(spec);
    ASSERT_FALSE(png.empty());
    // Decoding reads a stream forward, so each call gets a new one over a fresh copy of the bytes.
    auto stream = [&] {
        DRef<DbyteArray> bytes(new DbyteArray(int32_t(png.size())));
        std::memcpy(bytes->data(), png.data(), png.size());
        return DRef<DInputStream>(new DByteArrayInputStream(bytes));
    };
    DRef<DImageFactory> factory(new DImageFactoryRaz());

    // Without a palette the pixels keep five bits of red and blue, so 0xFF reads back as 0xF8,
    // with full alpha.
    DRef<DImage> fromBytes = factory->createImage(png.data(), int32_t(png.size()));
    DRef<DintArray> argb = intArray({0, 0});
    fromBytes->getRGB(argb, 0, 2, 0, 0, 2, 1);
    EXPECT_EQ(argb->data()[0], int32_t(0xFFF80000));
    EXPECT_EQ(argb->data()[1], int32_t(0xFF0000F8));
    EXPECT_FALSE(fromBytes->hasPalette());

    // With the palette kept, colours stay in full 8-bit form and transform 2 mirrors the picture;
    // getRGB then leaves the top byte 0.
    DRef<DImage> indexed = factory->createImage(stream(), 2, true);
    ASSERT_TRUE(indexed->hasPalette());
    EXPECT_EQ(indexed->getPalette()->getColor(1), 0x0000FF);
    indexed->getRGB(argb, 0, 2, 0, 0, 2, 1);  // mirrored: blue, red
    EXPECT_EQ(argb->data()[0], 0x0000FF);
    EXPECT_EQ(argb->data()[1], 0xFF0000);

    DRef<DObjectArray> frames = factory->createImages(stream(), 0);
    ASSERT_EQ(frames->length, 1);
    EXPECT_STREQ(frames->at(0)->className(), "DImageRaz");
}
