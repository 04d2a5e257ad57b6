#include "platform/DisplayKit.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/Device.h"
#include "platform/Window.h"

namespace {

// What a window pixel holds, reduced to the device's 16-bit form. Every way
// of widening 5 or 6 bits to 8 keeps them as the top bits, so this is exact.
uint32_t asRgb565(uint32_t xrgb)
{
    return ((xrgb >> 19 & 31) << 11) | ((xrgb >> 10 & 63) << 5) | (xrgb >> 3 & 31);
}

uint32_t asRgb555(uint32_t xrgb)
{
    return ((xrgb >> 19 & 31) << 10) | ((xrgb >> 11 & 31) << 5) | (xrgb >> 3 & 31);
}

// Whether the changed picture of the DibSection test also changes its first
// and last rows.
bool g_edgeRows = false;

uint16_t pattern565(int x, int y)
{
    return static_cast<uint16_t>((x * 2654435761u) ^ (y * 40503u));
}

class DisplayKitTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        platform::DeviceFacts f;
        f.screenWidth = 24;
        f.screenHeight = 32;
        f.windowScale = GetParam();
        platform::setDeviceFacts(f);
        std::string error;
        window = platform::Window::open("display kit test", error);
        ASSERT_TRUE(window) << error;
    }
    void TearDown() override
    {
        window.reset();
        platform::resetDeviceFacts();
    }

    // Each device pixel must show as a scale × scale block of its colour.
    void expectShown(int w, int h, uint32_t (*reduce)(uint32_t), uint32_t (*expected)(int, int))
    {
        std::vector<uint32_t> px;
        int ww = 0, wh = 0;
        ASSERT_TRUE(window->readBack(px, ww, wh));
        const int s = GetParam();
        ASSERT_EQ(24 * s, ww);
        ASSERT_EQ(32 * s, wh);
        int wrong = 0;
        for (int y = 0; y < h * s; ++y)
            for (int x = 0; x < w * s; ++x)
                if (reduce(px[y * ww + x]) != expected(x / s, y / s) && wrong++ < 5)
                    ADD_FAILURE() << "window pixel " << x << "," << y;
    }
    std::unique_ptr<platform::Window> window;
};

TEST_P(DisplayKitTest, KitShowsItsBackBufferAfterUnlock)
{
    platform::PhalParameters params {0, 9999, 3, 1};
    auto d = platform::PhalDisplay::create(*window, params);
    ASSERT_TRUE(d);
    EXPECT_EQ(24, params.width);  // adjusted to what the screen allows
    EXPECT_EQ(32, params.height);
    EXPECT_EQ(0, params.orientation);
    EXPECT_EQ(nullptr, d->backBuffer().pixels);
    ASSERT_TRUE(d->lock());
    ASSERT_TRUE(d->lock());
    auto bb = d->backBuffer();
    ASSERT_NE(nullptr, bb.pixels);
    for (int y = 0; y < bb.height; ++y)
        for (int x = 0; x < bb.width; ++x)
            reinterpret_cast<uint16_t*>(static_cast<char*>(bb.pixels) + y * bb.pitch)[x] = pattern565(x, y);
    d->unlock();
    EXPECT_EQ(nullptr, d->backBuffer().pixels);
    expectShown(24, 32, asRgb565, [](int x, int y) -> uint32_t { return pattern565(x, y); });

    // Only the update rectangle is uploaded on the next unlock.
    d->update(2, 3, 4, 5);
    ASSERT_TRUE(d->lock());
    bb = d->backBuffer();
    std::memset(bb.pixels, 0, static_cast<size_t>(bb.pitch) * bb.height);
    d->unlock();
    const auto updated
        = [](int x, int y) -> uint32_t { return x >= 2 && x < 4 && y >= 3 && y < 5 ? 0u : pattern565(x, y); };
    expectShown(24, 32, asRgb565, updated);
    // A window drawn anew (back from full screen) shows the same picture,
    // not the back buffer outside the rectangle.
    window->setFullScreen(true);
    window->setFullScreen(false);
    expectShown(24, 32, asRgb565, updated);
}

TEST_P(DisplayKitTest, SecondKitDisplayOnOneWindowFails)
{
    platform::PhalParameters a {24, 32, 0, 1}, b {24, 32, 0, 1};
    auto first = platform::PhalDisplay::create(*window, a);
    ASSERT_TRUE(first);
    EXPECT_FALSE(platform::PhalDisplay::create(*window, b));
}

TEST_P(DisplayKitTest, DibSectionIsCopiedToTheTopLeftOfTheWindow)
{
    auto dib = platform::DibSection::create(*window, 10, 12);
    ASSERT_TRUE(dib);
    auto px = dib->pixels();
    ASSERT_EQ(10, px.width);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 10; ++x)
            reinterpret_cast<uint16_t*>(static_cast<char*>(px.pixels) + y * px.pitch)[x] = pattern565(x, y) & 0x7FFF;
    dib->copyToWindow();
    expectShown(10, 12, asRgb555, [](int x, int y) -> uint32_t { return pattern565(x, y) & 0x7FFF; });

    // Later copies send only the rows that changed: rows in the middle, then
    // the first and last ones; each must arrive, and an unchanged copy after
    // it keeps them.
    const auto changed = [](int x, int y) -> uint32_t {
        const bool hit = x >= 3 && (y == 4 || y == 6 || (g_edgeRows && (y == 0 || y == 11)));
        return (hit ? ~pattern565(x, y) : pattern565(x, y)) & 0x7FFF;
    };
    for (bool edges : {false, true}) {
        g_edgeRows = edges;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 10; ++x)
                reinterpret_cast<uint16_t*>(static_cast<char*>(px.pixels) + y * px.pitch)[x]
                    = static_cast<uint16_t>(changed(x, y));
        for (int copy = 0; copy < 2; ++copy) {
            dib->copyToWindow();
            expectShown(10, 12, asRgb555, changed);
        }
    }
    EXPECT_FALSE(platform::DibSection::create(*window, 0, 12));
}

TEST_P(DisplayKitTest, RawFrameBufferIsUsableOnlyWhereItIsRgb565)
{
    auto fb = platform::RawFrameBuffer::open(*window);
    ASSERT_TRUE(fb);
    const auto& info = fb->info();
    EXPECT_EQ(24, info.width);
    EXPECT_EQ(32, info.height);
    if (info.format != 1) {
        EXPECT_NE(16, info.bitsPerPixel);  // the dummy display is 32-bit
        return;
    }
    for (int y = 0; y < info.height; ++y)
        for (int x = 0; x < info.width; ++x)
            *reinterpret_cast<uint16_t*>(static_cast<char*>(info.address) + y * info.yStride + x * info.xStride)
                = pattern565(x, y);
    fb->flush();
    expectShown(24, 32, asRgb565, [](int x, int y) -> uint32_t { return pattern565(x, y); });
}

TEST_P(DisplayKitTest, DeviceOwnRgb565FrameBufferShowsOnAnyWindow)
{
    platform::DeviceFacts f = platform::device();
    f.frameBuffer = "rgb565";
    platform::setDeviceFacts(f);
    auto fb = platform::RawFrameBuffer::open(*window);
    ASSERT_TRUE(fb);
    const auto& info = fb->info();
    ASSERT_EQ(1, info.format);
    EXPECT_EQ(16, info.bitsPerPixel);
    for (int y = 0; y < info.height; ++y)
        for (int x = 0; x < info.width; ++x)
            *reinterpret_cast<uint16_t*>(static_cast<char*>(info.address) + y * info.yStride + x * info.xStride)
                = pattern565(x, y);
    fb->flush();
    expectShown(24, 32, asRgb565, [](int x, int y) -> uint32_t { return pattern565(x, y); });
}

INSTANTIATE_TEST_SUITE_P(Scales, DisplayKitTest, ::testing::Values(1, 2, 3));

}  // namespace
