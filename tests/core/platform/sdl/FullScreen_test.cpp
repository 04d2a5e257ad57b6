// Full screen and back, through each display back end: under the dummy
// driver here, and under a real X server with a window manager in
// scripts/x11-check.sh.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/Device.h"
#include "platform/DisplayKit.h"
#include "platform/SyntheticInput.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"

namespace {

using platform::WindowEvent;

// Colours each back end keeps exactly, none black: the pixel (x, y) has the
// colour x * 7 + y * 13 of them.
constexpr uint16_t k565[] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0xFFE0};
constexpr uint16_t k555[] = {0x7C00, 0x03E0, 0x001F, 0x7FFF, 0x7FE0};
constexpr uint32_t kRgb[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0xFFFF00};
int colour(int x, int y)
{
    return (x * 7 + y * 13) % 5;
}

// A window pixel's top five bits of each colour: what every way of widening
// the device's colours keeps.
uint32_t topBits(uint32_t xrgb)
{
    return xrgb & 0xF8F8F8;
}

enum class BackEnd { Kit, Bitmap, FrameBuffer };

void PrintTo(BackEnd b, std::ostream* os)
{
    *os << (b == BackEnd::Kit ? "kit" : b == BackEnd::Bitmap ? "bitmap" : "framebuffer");
}

void fill(const platform::PixelBuffer& px, const uint16_t* colours)
{
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x)
            reinterpret_cast<uint16_t*>(static_cast<char*>(px.pixels) + y * px.pitch)[x] = colours[colour(x, y)];
}

class FullScreenTest : public ::testing::TestWithParam<BackEnd> {
protected:
    static constexpr int kWidth = 240, kHeight = 320, kScale = 2;

    void SetUp() override { open(false); }
    void TearDown() override
    {
        kit_.reset();
        bitmap_.reset();
        frameBuffer_.reset();
        window_.reset();
        platform::resetDeviceFacts();
    }

    void open(bool fullScreen)
    {
        TearDown();
        platform::DeviceFacts f;  // 240 x 320
        f.windowScale = kScale;
        f.fullScreen = fullScreen;
        f.frameBuffer = "rgb565";  // the raw frame buffer on a window of any format
        platform::setDeviceFacts(f);
        std::string error;
        window_ = platform::Window::open("full screen test", error);
        ASSERT_TRUE(window_) << error;
        window_->show();
        if (GetParam() == BackEnd::Kit) {
            platform::PhalParameters params {kWidth, kHeight, 0, 1};
            kit_ = platform::PhalDisplay::create(*window_, params);
            ASSERT_TRUE(kit_);
        } else if (GetParam() == BackEnd::Bitmap) {
            bitmap_ = platform::DibSection::create(*window_, kWidth, kHeight);
            ASSERT_TRUE(bitmap_);
        } else {
            frameBuffer_ = platform::RawFrameBuffer::open(*window_);
            ASSERT_TRUE(frameBuffer_);
            ASSERT_EQ(1, frameBuffer_->info().format);
        }
    }

    // Draws the pattern through the back end and shows it.
    void present()
    {
        if (kit_) {
            ASSERT_TRUE(kit_->lock());
            fill(kit_->backBuffer(), k565);
            kit_->unlock();
        } else if (bitmap_) {
            fill(bitmap_->pixels(), k555);
            bitmap_->copyToWindow();
        } else {
            const platform::RawFrameBufferInfo& info = frameBuffer_->info();
            fill(platform::PixelBuffer {info.width, info.height, info.yStride, info.address}, k565);
            frameBuffer_->flush();
        }
    }

    // Takes the window's events and presents until it reads back at the
    // size with the pattern at scale from (left, top) and black around it:
    // a window manager answers when it likes, and an X server shows what a
    // window was sent once it has taken in its new size (thirty seconds at
    // most). The keys taken are kept.
    void settle(int width, int height, int scale, int left, int top)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::vector<std::string> wrong;
        for (;;) {
            WindowEvent e;
            while (window_->wait(e, 20))
                if (e.type == WindowEvent::KeyDown || e.type == WindowEvent::KeyUp)
                    keys.push_back(e);
            present();
            ASSERT_TRUE(window_->readBack(shown, shownWidth, shownHeight));
            const bool sized = shownWidth == width && shownHeight == height;
            if (sized)
                wrong = misplaced(scale, left, top);
            if ((sized && wrong.empty()) || std::chrono::steady_clock::now() > end)
                break;
        }
        ASSERT_EQ(width, shownWidth);
        ASSERT_EQ(height, shownHeight);
        for (const std::string& pixel : wrong)
            ADD_FAILURE() << pixel;
    }

    // A window of its own size shows the screen at kScale.
    void settleInAWindow() { settle(kWidth * kScale, kHeight * kScale, kScale, 0, 0); }

    // Full screen shows it at the largest whole scale that fits the display,
    // centred on black.
    struct Placement {
        int width = 0, height = 0, scale = 0, left = 0, top = 0;
    };
    Placement settleFullScreen()
    {
        Placement p;
        displaySize(p.width, p.height);
        p.scale = std::min(p.width / kWidth, p.height / kHeight);
        p.left = (p.width - kWidth * p.scale) / 2;
        p.top = (p.height - kHeight * p.scale) / 2;
        settle(p.width, p.height, p.scale, p.left, p.top);
        return p;
    }

    // The first window pixels (five at most) that differ from the pattern at
    // scale from (left, top) and black everywhere else.
    std::vector<std::string> misplaced(int scale, int left, int top) const
    {
        std::vector<std::string> wrong;
        for (int y = 0; y < shownHeight && wrong.size() < 5; ++y)
            for (int x = 0; x < shownWidth && wrong.size() < 5; ++x) {
                const bool on = x >= left && y >= top && x < left + kWidth * scale && y < top + kHeight * scale;
                const uint32_t want = on ? kRgb[colour((x - left) / scale, (y - top) / scale)] : 0;
                if (topBits(shown[static_cast<size_t>(y) * shownWidth + x]) != topBits(want))
                    wrong.push_back("window pixel " + std::to_string(x) + "," + std::to_string(y)
                        + (on ? " on the screen" : " around it"));
            }
        return wrong;
    }

    // A tap at a window point: what arrives of it.
    std::vector<WindowEvent> tap(int x, int y)
    {
        platform::pushPointer(*window_, platform::PointerAction::Press, x, y, true);
        platform::pushPointer(*window_, platform::PointerAction::Release, x, y, false);
        std::vector<WindowEvent> got;
        WindowEvent e;
        while (window_->wait(e, 50))
            if (e.type == WindowEvent::PointerDown || e.type == WindowEvent::PointerUp)
                got.push_back(e);
        return got;
    }

    void expectTapOn(int x, int y, int deviceX, int deviceY)
    {
        const std::vector<WindowEvent> got = tap(x, y);
        ASSERT_EQ(2u, got.size()) << "tap at " << x << "," << y;
        for (const WindowEvent& e : got) {
            EXPECT_EQ(deviceX, e.x) << "tap at " << x << "," << y;
            EXPECT_EQ(deviceY, e.y) << "tap at " << x << "," << y;
        }
    }

    // The display's size: its usable area, as the test displays have no panels.
    static void displaySize(int& width, int& height)
    {
        ASSERT_TRUE(platform::Window::usableDisplayArea(width, height));
    }

    std::unique_ptr<platform::Window> window_;
    std::unique_ptr<platform::PhalDisplay> kit_;
    std::unique_ptr<platform::DibSection> bitmap_;
    std::unique_ptr<platform::RawFrameBuffer> frameBuffer_;
    std::vector<uint32_t> shown;
    int shownWidth = 0, shownHeight = 0;
    std::vector<WindowEvent> keys;
};

TEST_P(FullScreenTest, F11AndAltEnterSwitchAndATapLandsOnTheSameDevicePixel)
{
    settleInAWindow();
    EXPECT_FALSE(window_->isFullScreen());
    expectTapOn(2 * 100 + 1, 2 * 50 + 1, 100, 50);

    ASSERT_TRUE(platform::pushKey(*window_, platform::kKeyF11, true));
    ASSERT_TRUE(platform::pushKey(*window_, platform::kKeyF11, false));
    const auto [width, height, scale, left, top] = settleFullScreen();
    EXPECT_TRUE(window_->isFullScreen());
    expectTapOn(left + scale * 100 + scale - 1, top + scale * 50, 100, 50);
    expectTapOn(left, top + scale * kHeight - 1, 0, kHeight - 1);
    // A tap in the black around the screen reaches nothing, not even its edge.
    EXPECT_TRUE(tap(left - 1, top + 10).empty());
    EXPECT_TRUE(tap(width - 1, height - 1).empty());

    // Alt+Enter, Alt let go before Enter.
    ASSERT_TRUE(platform::pushKey(*window_, platform::kKeyReturn, true, false, true));
    ASSERT_TRUE(platform::pushKey(*window_, platform::kKeyReturn, false));
    settleInAWindow();
    EXPECT_FALSE(window_->isFullScreen());
    expectTapOn(2 * 100 + 1, 2 * 50 + 1, 100, 50);
    // Neither switch arrived as a key; Enter alone is the device's action key.
    for (const WindowEvent& e : keys)
        ADD_FAILURE() << "key " << e.key << (e.type == WindowEvent::KeyDown ? " down" : " up") << " arrived";
    ASSERT_TRUE(platform::pushKey(*window_, platform::kKeyReturn, true));
    WindowEvent e;
    ASSERT_TRUE(window_->wait(e, 1000));
    EXPECT_EQ(WindowEvent::KeyDown, e.type);
    EXPECT_EQ(platform::kKeyReturn, e.key);
}

TEST_P(FullScreenTest, AWindowOpenedFullScreenGoesBackToItsOwnSize)
{
    open(true);
    settleFullScreen();
    EXPECT_TRUE(window_->isFullScreen());
    window_->setFullScreen(false);
    settleInAWindow();
    EXPECT_FALSE(window_->isFullScreen());
}

INSTANTIATE_TEST_SUITE_P(
    BackEnds, FullScreenTest, ::testing::Values(BackEnd::Kit, BackEnd::Bitmap, BackEnd::FrameBuffer));

}  // namespace
