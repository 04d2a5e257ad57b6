#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"

#include <gtest/gtest.h>

#include "basalt/src/graphics_common/microedition/lcdui/DImageFactory.h"
#include "basalt/src/razterizer/microedition/lcdui/DImageFactoryRaz.h"
#include "basalt/src/razterizer/microedition/lcdui/DImageRaz.h"
#include "tests/core/basalt/src/razterizer/microedition/lcdui/GfxTestUtil.h"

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
