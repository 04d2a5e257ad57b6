/*
 * Runs the three display drivers against a small window and compares what the window shows with a
 * known pixel pattern. A frame is filled with the pattern, blitted to the driver's back buffer
 * between beginFrame and endFrame, and read back from the window, where each device pixel covers 2
 * x 2 window pixels. The fixture sets the device facts, the late-bound library and the raster
 * allocator before it opens the window. Other tests cover the driver table, calls on closed
 * drivers and what each driver does with the requested size.
 */
#include "basalt/src/win/microedition/lcdui/DisplayDriver.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "basalt/src/raster/RasterAllocator.h"
#include "basalt/src/raster/RasterBlit.h"
#include "basalt/src/win/microedition/lcdui/ExtEscDisplayDriver.h"
#include "basalt/src/win/microedition/lcdui/GdiDisplayDriver.h"
#include "basalt/src/win/microedition/lcdui/PhalDisplayDriver.h"
#include "basalt/src/win/microedition/midlet/LateBound.h"
#include "platform/Device.h"
#include "platform/DisplayKit.h"
#include "platform/Window.h"
#include "support/WindowPixels.h"

namespace {

// Gives neighbouring pixels different values, so a shifted, swapped or skipped row or column shows
// up. The unsigned products wrap and the result is cut to 16 bits: (0,0) gives 0, (1,0) 0x79B1,
// (0,1) 0x9E37 and (1,1) their XOR, 0xE786.
uint16_t pattern(int x, int y)
{
    return static_cast<uint16_t>((x * 2654435761u) ^ (y * 40503u));
}

using testsupport::asRgb555;
using testsupport::asRgb565;
using testsupport::to555;

class DisplayDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Headless unless the caller chose a driver, as under ctest.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        // A 24 x 32 device at scale 2 gives the 48 x 64 window that expectShown requires, so the
        // facts must be in place before the window opens.
        platform::DeviceFacts f;
        f.screenWidth = 24;
        f.screenHeight = 32;
        f.windowScale = 2;
        platform::setDeviceFacts(f);
        lateBoundLibraries() = platform::loadShellLibrary();
        rasterCreateAllocator();
        std::string error;
        window = platform::Window::open("driver test", error);
        ASSERT_TRUE(window) << error;
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order, the window first, while the allocator and the library it
        // was opened with still exist.
        window.reset();
        rasterDestroyAllocator();
        lateBoundLibraries() = platform::ShellLibrary {};
        platform::resetDeviceFacts();
    }

    // Presents a w x h frame of the pattern through the driver.
    void presentPattern(DisplayDriver& d, int w, int h)
    {
        RasterSurface frame(kRasterRgb565, w, h);
        ASSERT_TRUE(frame.isDrawable());
        for (int y = 0; y < h; ++y) {
            // The pitch counts bytes and may exceed the width of a row, so the row start is
            // computed on a char pointer before the cast to 16-bit pixels.
            auto* row = reinterpret_cast<uint16_t*>(static_cast<char*>(frame.buffer.pixels) + y * frame.buffer.pitch);
            for (int x = 0; x < w; ++x) {
                row[x] = pattern(x, y);
            }
        }
        // A failed ASSERT leaves just this helper; the calling test continues with its next line.
        ASSERT_TRUE(d.beginFrame());
        RasterSurface* back = d.getBackBuffer();
        ASSERT_NE(nullptr, back);
        rasterBlit(back, 0, 0, &frame);
        d.endFrame();
        // The back buffer exists only within a frame: endFrame takes it away, and pointers to it
        // must not be kept.
        EXPECT_EQ(nullptr, d.getBackBuffer());
    }

    // The window must show the pattern's w x h device pixels as 2 x 2 blocks.
    void expectShown(int w, int h, uint32_t (*reduce)(uint32_t), uint32_t (*expected)(int, int))
    {
        std::vector<uint32_t> px;
        int ww = 0, wh = 0;
        ASSERT_TRUE(window->readBack(px, ww, wh));
        ASSERT_EQ(48, ww);
        ASSERT_EQ(64, wh);
        int wrong = 0;
        // Covers the top left 2w x 2h window pixels, so what lies beyond a smaller frame is not
        // looked at. Window pixel (5,2) is compared with device pixel (2,1).
        for (int y = 0; y < 2 * h; ++y) {
            for (int x = 0; x < 2 * w; ++x) {
                // reduce brings the window pixel to the 16-bit form of the expected value. The
                // counter grows on mismatches alone and stops the messages after five, as a full
                // frame has 3072 pixels.
                if (reduce(px[y * ww + x]) != expected(x / 2, y / 2) && wrong++ < 5) {
                    ADD_FAILURE() << "window pixel " << x << "," << y;
                }
            }
        }
    }

    std::unique_ptr<platform::Window> window;
};

TEST_F(DisplayDriverTest, TableHoldsTheThreeDriversInOrderAndMakesOnlyTheChosenOne)
{
    // The order is part of the contract, because the first row is the fallback for a missing or
    // unknown name.
    const std::u16string order[] = {u"phal", u"gdi", u"extesc"};
    ASSERT_EQ(3u, displayDriverTable().size());
    for (size_t i = 0; i < 3; ++i) {
        const DisplayDriverEntry& row = displayDriverTable()[i];
        EXPECT_EQ(order[i], row.name);
        EXPECT_EQ(order[i], row.create()->getName());
    }
    // "driver" is compared without regard to case; no name or an unknown one
    // takes the first driver.
    const struct {
        const char16_t* wanted;
        const char16_t* made;
    } cases[] = {{u"GDI", u"gdi"}, {u"extEsc", u"extesc"}, {u"phal", u"phal"}, {u"none", u"phal"}, {nullptr, u"phal"}};
    for (const auto& c : cases) {
        DRef<DString> wanted = c.wanted ? DString::fromLiteral(c.wanted) : nullptr;
        EXPECT_EQ(std::u16string(c.made), createDisplayDriver(wanted)->getName());
    }
}

TEST_F(DisplayDriverTest, ClosedDriversAnswerNothing)
{
    PhalDisplayDriver phal;
    GdiDisplayDriver gdi;
    ExtEscDisplayDriver extesc;
    // A driver that was never opened must accept each of these calls: sizes are 0, frames do not
    // begin, and endFrame and close do nothing harmful. Opening without a window fails.
    for (DisplayDriver* d :
        {static_cast<DisplayDriver*>(&phal), static_cast<DisplayDriver*>(&gdi), static_cast<DisplayDriver*>(&extesc)}) {
        EXPECT_EQ(0, d->getWidth());
        EXPECT_EQ(0, d->getHeight());
        EXPECT_FALSE(d->beginFrame());
        EXPECT_EQ(nullptr, d->getBackBuffer());
        EXPECT_FALSE(d->setUpdateRect(RasterRect {0, 0, 1, 1}));
        d->endFrame();
        d->close();
        EXPECT_FALSE(d->open(nullptr, DisplayRequest {24, 32, 0}));
    }
}

TEST_F(DisplayDriverTest, PhalPresentsAFrameAndKeepsOneLock)
{
    PhalDisplayDriver d;
    // The rotation of 90 does not swap the reported size: it stays 24 x 32.
    ASSERT_TRUE(d.open(window.get(), DisplayRequest {24, 32, 90}));
    EXPECT_EQ(24, d.getWidth());
    EXPECT_EQ(32, d.getHeight());
    ASSERT_TRUE(d.beginFrame());
    // A second beginFrame within a frame succeeds without another lock, so the single endFrame
    // below is enough for presentPattern to start afresh.
    ASSERT_TRUE(d.beginFrame());
    d.endFrame();
    presentPattern(d, 24, 32);
    expectShown(24, 32, asRgb565, [](int x, int y) -> uint32_t { return pattern(x, y); });
    d.close();
    EXPECT_EQ(0, d.getWidth());
    // The window is free for the next driver.
    ASSERT_TRUE(d.open(window.get(), DisplayRequest {24, 32, 0}));
}

TEST_F(DisplayDriverTest, PhalOrientationCodes)
{
    // Quarter turns count backwards: (360 - 90) / 90 gives 3 and (360 - 270) / 90 gives 1. Other
    // angles give 4, and -90 is among them because it is not folded into 270.
    const int32_t cases[][2] = {{0, 0}, {90, 3}, {180, 2}, {270, 1}, {45, 4}, {-90, 4}};
    for (auto [rotation, code] : cases) {
        EXPECT_EQ(code, PhalDisplayDriver::orientationCode(rotation)) << rotation;
    }
}

TEST_F(DisplayDriverTest, GdiConvertsToRgb555AndDrawsTheRequestedSizeTopLeft)
{
    GdiDisplayDriver d;
    // The count is global, so the test compares it with its value before the open instead of with
    // 0.
    int gx = platform::gxInputOpenCount();
    ASSERT_TRUE(d.open(window.get(), DisplayRequest {16, 20, 0}));
    EXPECT_EQ(gx + 1, platform::gxInputOpenCount());
    EXPECT_EQ(16, d.getWidth());
    EXPECT_EQ(20, d.getHeight());
    presentPattern(d, 16, 20);
    // RGB565 has six bits of green and RGB555 five, so the expected pattern is reduced in the same
    // way before comparing.
    expectShown(16, 20, asRgb555, [](int x, int y) { return to555(pattern(x, y)); });
    d.close();
    EXPECT_EQ(gx, platform::gxInputOpenCount());
    EXPECT_FALSE(d.open(window.get(), DisplayRequest {0, 20, 0}));
}

TEST_F(DisplayDriverTest, ExtEscOpensOnlyWhereTheFrameBufferIsRgb565)
{
    // The dummy display's frame buffer is 32-bit; a 16-bit X display's is RGB565.
    bool rgb565 = platform::RawFrameBuffer::open(*window)->info().format == 1;
    ExtEscDisplayDriver d;
    EXPECT_EQ(rgb565, d.open(window.get(), DisplayRequest {24, 32, 0}));
    EXPECT_EQ(rgb565 ? 24 : 0, d.getWidth());
    EXPECT_EQ(rgb565, d.beginFrame());
}

TEST_F(DisplayDriverTest, ExtEscShowsTheWholeScreenAndHonoursTheUpdateRect)
{
    // Starts from the current facts to keep the screen size and scale, and changes just the frame
    // buffer format, so the driver opens on a 32-bit display too.
    platform::DeviceFacts f = platform::device();
    f.frameBuffer = "rgb565";
    platform::setDeviceFacts(f);
    ExtEscDisplayDriver d;
    // Asks for 10 x 10, yet the driver takes the whole 24 x 32 screen, as the sizes below show.
    ASSERT_TRUE(d.open(window.get(), DisplayRequest {10, 10, 90}));
    EXPECT_EQ(24, d.getWidth());
    EXPECT_EQ(32, d.getHeight());
    presentPattern(d, 24, 32);
    expectShown(24, 32, asRgb565, [](int x, int y) -> uint32_t { return pattern(x, y); });

    // Later frames reach only the update rectangle.
    ASSERT_TRUE(d.setUpdateRect(RasterRect {4, 6, 3, 2}));
    ASSERT_TRUE(d.beginFrame());
    RasterSurface* back = d.getBackBuffer();
    ASSERT_NE(nullptr, back);
    for (int y = 0; y < 32; ++y) {
        // Clears 48 bytes per row, 24 pixels of two bytes. The whole back buffer turns black, but
        // just the update rectangle may change in the window; the rest must still show the earlier
        // pattern.
        std::memset(static_cast<char*>(back->buffer.pixels) + y * back->buffer.pitch, 0, 48);
    }
    d.endFrame();
    expectShown(24, 32, asRgb565,
        [](int x, int y) -> uint32_t { return x >= 4 && x < 7 && y >= 6 && y < 8 ? 0u : pattern(x, y); });
}

}  // namespace
