/*
 * Pushes synthetic input into a real window and checks what poll() and wait() hand back: keys as
 * virtual key codes, pointer positions in device pixels, and timer, wake, focus and close events.
 * The fixture opens a 240 x 320 screen at scale 2, a 480 x 640 window, and empties its queue so
 * that a test sees only the events it causes. Tests that need another device close that window,
 * set new device facts and open a second one, because the facts take effect on opening. The key
 * code check at the end needs no window.
 */
#include "platform/Window.h"
#include "platform/sdl/KeyCodes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Device.h"
#include "core/platform/sdl/KeyLog.h"
#include "platform/SyntheticInput.h"
#include "support/FakeSystem.h"

namespace {

using platform::WindowEvent;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::DeviceFacts f;  // 240 x 320
        f.windowScale = 2;
        platform::setDeviceFacts(f);
        std::string error;
        window = platform::Window::open("window test", error);
        ASSERT_TRUE(window) << error;
        WindowEvent e;
        // Opening a window may queue events of its own; left there, they would be taken for the
        // first answer to a test's input.
        while (window->poll(e)) {}
    }
    void TearDown() override
    {
        window.reset();
        platform::resetDeviceFacts();
    }
    // Waits up to a second. On a timeout it records a failure and returns the event anyway, since
    // a gtest ASSERT can't be used in a function that returns a value.
    WindowEvent next()
    {
        WindowEvent e;
        EXPECT_TRUE(window->wait(e, 1000));
        return e;
    }
    std::unique_ptr<platform::Window> window;
};

TEST_F(WindowTest, KeysArriveAsVirtualKeyCodes)
{
    struct Case {
        int vk;
        bool down, repeat;
    } cases[] = {{'A', true, false}, {'Z', false, false}, {'5', true, true}, {37, true, false}, {13, true, false},
        {27, false, false}, {112, true, false}, {120, true, false}, {195, true, false}, {101, true, false}};
    for (auto c : cases) {
        // One key is pushed and taken at a time, so a release needs no earlier press here: 'Z' and
        // 27 arrive as lone KeyUp events.
        ASSERT_TRUE(platform::pushKey(*window, c.vk, c.down, c.repeat)) << c.vk;
        WindowEvent e = next();
        EXPECT_EQ(c.down ? WindowEvent::KeyDown : WindowEvent::KeyUp, e.type) << c.vk;
        EXPECT_EQ(c.vk, e.key);
        EXPECT_EQ(c.repeat, e.repeat) << c.vk;
    }
}

// Only a fresh press of Enter with Alt held switches full screen, and only
// that key's repeats and release are kept from the device; Return and the
// keypad's Enter are both the device's action key (13).
TEST_F(WindowTest, AltEnterKeepsOnlyTheKeyThatSwitched)
{
    // One key event: keypad picks the keypad's Enter over Return, and alt says whether Alt is held
    // at that moment.
    struct Step {
        bool keypad, down, repeat, alt;
    };
    // keys is the expected log in logKey()'s form, empty when nothing may reach the device. In the
    // third case the keypad's press, repeat and release are all swallowed, while the Return typed
    // between them gives "+13 -13". In the last, a second press that isn't a repeat counts as a
    // new one although no release came before it, so it and its release get through.
    struct Case {
        const char* what;
        std::vector<Step> steps;
        const char* keys;
        bool fullScreen;
    } cases[] = {
        {"Alt+Enter held and let go",
            {{false, true, false, true}, {false, true, true, true}, {false, false, false, false}}, "", true},
        {"Alt pressed while Enter is held",
            {{false, true, false, false}, {false, true, true, true}, {false, false, false, true}}, "+13 *13 -13",
            false},
        {"Return pressed while the keypad's Alt+Enter is held",
            {{true, true, false, true}, {true, true, true, true}, {false, true, false, false},
                {false, false, false, false}, {true, false, false, false}},
            "+13 -13", true},
        {"Enter pressed again after a release the window missed",
            {{false, true, false, true}, {false, true, false, false}, {false, false, false, false}}, "+13 -13", true},
    };
    for (const Case& c : cases) {
        // Alt+Enter toggles, so a case that began in the full screen left by the one before would
        // end in a window.
        window->setFullScreen(false);
        for (const Step& k : c.steps) {
            if (k.keypad)
                platform::pushKeypadEnter(*window, k.down, k.repeat, k.alt);
            else
                ASSERT_TRUE(platform::pushKey(*window, 13, k.down, k.repeat, k.alt));
        }
        std::string keys;
        WindowEvent e;
        while (window->poll(e))
            testsupport::logKey(keys, e);
        EXPECT_EQ(c.keys, keys) << c.what;
        EXPECT_EQ(c.fullScreen, window->isFullScreen()) << c.what;
    }
}

TEST_F(WindowTest, PointerMapsWindowPixelsToDevicePixels)
{
    // At scale 2 a window position is halved and rounded down: 203,103 becomes 101,51 and 301,499
    // becomes 150,249. The release at 479,639 is on the window's last pixel and gives the screen's
    // last, 239,319.
    platform::pushPointer(*window, platform::PointerAction::Press, 203, 103, true);
    platform::pushPointer(*window, platform::PointerAction::Move, 301, 499, true);
    platform::pushPointer(*window, platform::PointerAction::Move, -7, 9999, true);
    platform::pushPointer(*window, platform::PointerAction::Release, 479, 639, false);
    platform::pushPointer(*window, platform::PointerAction::Move, 10, 10, false);

    WindowEvent e = next();
    EXPECT_EQ(WindowEvent::PointerDown, e.type);
    EXPECT_EQ(101, e.x);
    EXPECT_EQ(51, e.y);
    e = next();
    EXPECT_EQ(WindowEvent::PointerMove, e.type);
    EXPECT_EQ(150, e.x);
    EXPECT_EQ(249, e.y);
    EXPECT_TRUE(e.buttonDown);
    e = next();  // outside the window: clamped to the screen's edge
    EXPECT_EQ(0, e.x);
    EXPECT_EQ(319, e.y);
    e = next();
    EXPECT_EQ(WindowEvent::PointerUp, e.type);
    EXPECT_EQ(239, e.x);
    EXPECT_EQ(319, e.y);
    e = next();
    EXPECT_EQ(WindowEvent::PointerMove, e.type);
    EXPECT_FALSE(e.buttonDown);
}

// The dummy driver's display, and that of Xvfb in scripts/x11-check.sh, is
// 1024 x 768: a VGA screen at scale 2 would be taller.
TEST_F(WindowTest, WithoutAScaleTheWindowTakesTheLargestThatFitsTheDisplay)
{
    int areaWidth = 0, areaHeight = 0;
    ASSERT_TRUE(platform::Window::usableDisplayArea(areaWidth, areaHeight));
    // The expected scales below hold for this area only.
    if (areaWidth != 1024 || areaHeight != 768) {
        GTEST_SKIP() << "the display's usable area is " << areaWidth << "x" << areaHeight;
    }
    // A set of 0 leaves the choice to the window, which takes the smaller whole quotient of the
    // two sides: for 176 x 208, 1024 / 176 gives 5 and 768 / 208 gives 3, so the scale is 3.
    struct Case {
        int width, height, set, scale;
    } cases[] = {{480, 640, 0, 1}, {640, 480, 0, 1}, {240, 320, 0, 2}, {176, 208, 0, 3},
        {480, 640, 2, 2}};  // a scale that is set is kept
    for (const Case& c : cases) {
        window.reset();
        platform::DeviceFacts f;
        f.screenWidth = c.width;
        f.screenHeight = c.height;
        f.windowScale = c.set;
        platform::setDeviceFacts(f);
        std::string error;
        window = platform::Window::open("window test", error);
        ASSERT_TRUE(window) << error;
        EXPECT_EQ(c.scale, window->scale()) << c.width << "x" << c.height << " set " << c.set;
    }
}

TEST_F(WindowTest, ASmartPhoneHasNoStylus)
{
    window.reset();
    platform::DeviceFacts f;
    f.platformType = "SmartPhone";
    platform::setDeviceFacts(f);
    std::string error;
    window = platform::Window::open("window test", error);
    ASSERT_TRUE(window) << error;
    platform::pushPointer(*window, platform::PointerAction::Press, 20, 20, true);
    platform::pushPointer(*window, platform::PointerAction::Move, 30, 30, true);
    platform::pushPointer(*window, platform::PointerAction::Release, 30, 30, false);
    // The key goes in last as a marker: if it is the first event to come out, the three pointer
    // events before it were dropped, and no timeout has to be waited for.
    platform::pushKey(*window, 38, true);
    WindowEvent e = next();
    EXPECT_EQ(WindowEvent::KeyDown, e.type);
    EXPECT_EQ(38, e.key);
}

TEST_F(WindowTest, ForegroundFollowsActivationAndStartsTrue)
{
    EXPECT_TRUE(window->isForeground());
    platform::pushFocus(*window, false);
    EXPECT_EQ(WindowEvent::Deactivate, next().type);
    // Read only after the event has been taken from the queue, so state and event are checked as a
    // pair.
    EXPECT_FALSE(window->isForeground());
    platform::pushFocus(*window, true);
    EXPECT_EQ(WindowEvent::Activate, next().type);
    EXPECT_TRUE(window->isForeground());
}

TEST_F(WindowTest, CloseRequestArrivesAsCloseEvent)
{
    window->postClose();
    EXPECT_EQ(WindowEvent::Close, next().type);
}

TEST_F(WindowTest, TimersFireOnThePumpWithOnePendingEventPerId)
{
    testsupport::ScopedFakeClock clock;
    // Id 0 is refused and leaves no timer behind, which is why the time to the next one is still
    // -1.
    EXPECT_FALSE(window->setTimer(0, 5));
    EXPECT_EQ(-1, window->msUntilNextTimer());
    ASSERT_TRUE(window->setTimer(7, 10));
    EXPECT_EQ(10, window->msUntilNextTimer());
    WindowEvent e;
    EXPECT_FALSE(window->poll(e));
    clock.advance(10);
    ASSERT_TRUE(window->poll(e));
    EXPECT_EQ(WindowEvent::Timer, e.type);
    EXPECT_EQ(7, e.timerId);

    // Many intervals pass unattended: still only one event waits.
    clock.advance(60);
    // Sixty milliseconds are six intervals of timer 7, yet the second poll finds nothing.
    ASSERT_TRUE(window->poll(e));
    EXPECT_EQ(7, e.timerId);
    EXPECT_FALSE(window->poll(e));

    // A wait moves the fake clock on to the next timer instead of sleeping.
    const uint64_t before = platform::tickMillis();
    ASSERT_TRUE(window->wait(e, 1000));
    EXPECT_EQ(7, e.timerId);
    EXPECT_EQ(before + 10, platform::tickMillis());

    window->killTimer(7);
    // No timer 99 was ever set; killing an unknown id must be harmless.
    window->killTimer(99);
    EXPECT_FALSE(window->wait(e, 40));
    // The wait before ended at before + 10; with no timer left, this one runs its full 40 ms on
    // the fake clock.
    EXPECT_EQ(before + 50, platform::tickMillis());
}

TEST_F(WindowTest, WakeFromAnotherThreadEndsTheWait)
{
    WindowEvent e;
    // Wakes before the wait takes one are folded into one event.
    std::thread([] {
        platform::wakeMainLoop();
        platform::wakeMainLoop();
    }).join();
    // The thread has been joined, so both wakes were sent before this wait begins.
    ASSERT_TRUE(window->wait(e, 5000));
    EXPECT_EQ(WindowEvent::Wake, e.type);
    EXPECT_FALSE(window->poll(e));

    std::thread waker([] { platform::wakeMainLoop(); });
    // A timeout of -1 waits without limit. The wake may come before or during the wait and has to
    // end it either way.
    ASSERT_TRUE(window->wait(e, -1));
    EXPECT_EQ(WindowEvent::Wake, e.type);
    waker.join();
}

TEST_F(WindowTest, WaitReturnsAfterItsTimeoutWithoutEvents)
{
    auto t0 = std::chrono::steady_clock::now();
    WindowEvent e;
    EXPECT_FALSE(window->wait(e, 30));
    // This wait runs on the real clock. The bound allows 5 ms less than the timeout for coarse
    // timers, and there is no upper bound, so a busy machine can't fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(25));
}

TEST(KeyCodes, EveryMappedVirtualKeyRoundTrips)
{
    for (int vk = 1; vk < 256; ++vk) {
        int sdl = platform::sdlKeyFromVirtualKey(vk);
        // Zero marks a virtual key without an SDL key, which is passed over. For the rest, the way
        // back must give the same code, so two virtual keys can't share one SDL key: the reverse
        // lookup could return only one of them.
        if (sdl != 0) {
            EXPECT_EQ(vk, platform::virtualKeyFromSdl(sdl)) << vk;
        }
    }
}

}  // namespace
