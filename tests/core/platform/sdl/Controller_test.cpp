// A game controller plugged in while the window is open (SDL's virtual
// controller), through SDL's controller layer and the window's pump.
#include <gtest/gtest.h>

#include <string>

#include "core/platform/sdl/KeyLog.h"
#include "platform/Device.h"
#include "platform/SyntheticInput.h"
#include "platform/Window.h"
#include "platform/sdl/ControllerKeys.h"
#include "support/FakeSystem.h"

namespace {

using platform::ControllerButton;
using platform::WindowEvent;

class GameController : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setDeviceFacts(platform::DeviceFacts {});
        std::string error;
        window = platform::Window::open("controller test", error);
        ASSERT_TRUE(window) << error;
        window->show();
        // What earlier windows left queued goes first: SDL's poll ends its
        // cycle at a mark it queues, and would leave the controller's
        // announcement behind it.
        keys();
        pad = platform::attachVirtualController(error);
        ASSERT_GE(pad, 0) << error;
        // The window opens it as SDL announces it.
        EXPECT_EQ("", keys());
    }
    void TearDown() override
    {
        if (pad >= 0)
            platform::detachVirtualController(pad);
        window.reset();
        platform::resetDeviceFacts();
    }

    // The key events the window gives now (KeyLog.h).
    std::string keys()
    {
        std::string s;
        WindowEvent e;
        while (window->poll(e))
            testsupport::logKey(s, e);
        return s;
    }
    std::string click(ControllerButton b)
    {
        platform::setControllerButton(pad, b, true);
        std::string s = keys();
        platform::setControllerButton(pad, b, false);
        return s + " " + keys();
    }

    testsupport::ScopedFakeClock clock;
    std::unique_ptr<platform::Window> window;
    int pad = -1;
};

TEST_F(GameController, ButtonsAndTheStickArriveAsTheKeysTheyStandFor)
{
    struct Case {
        ControllerButton button;
        const char* keys;
    } cases[] = {
        {ControllerButton::A, "+13 -13"},  // Enter
        {ControllerButton::B, "+27 -27"},  // Escape
        {ControllerButton::X, "+8 -8"},  // Backspace
        {ControllerButton::Start, "+112 -112"},  // F1, the left soft key
        {ControllerButton::Back, "+113 -113"},  // F2, the right one
        {ControllerButton::DpadUp, "+38 -38"},
        {ControllerButton::DpadDown, "+40 -40"},
        {ControllerButton::DpadLeft, "+37 -37"},
        {ControllerButton::DpadRight, "+39 -39"},
        {ControllerButton::Y, " "},
        {ControllerButton::Guide, " "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.keys, click(c.button)) << static_cast<int>(c.button);

    platform::setControllerStick(pad, 3000, -2000);  // in the dead zone
    EXPECT_EQ("", keys());
    platform::setControllerStick(pad, 32767, 0);
    EXPECT_EQ("+39", keys());
    platform::setControllerStick(pad, 0, 32767);
    EXPECT_EQ("-39 +40", keys());
    platform::setControllerStick(pad, 0, 0);
    EXPECT_EQ("-40", keys());
}

TEST_F(GameController, AControllerPluggedInBeforeTheWindowOpensPlaysAtOnce)
{
    window.reset();
    std::string error;
    window = platform::Window::open("controller test", error);
    ASSERT_TRUE(window) << error;
    platform::setControllerButton(pad, ControllerButton::Start, true);
    EXPECT_EQ("+112", keys());
}

TEST_F(GameController, AHeldArrowRepeatsAndUnpluggingLetsGoOfIt)
{
    platform::setControllerButton(pad, ControllerButton::DpadLeft, true);
    EXPECT_EQ("+37", keys());
    clock.advance(platform::ControllerKeys::kRepeatDelayMs - 1);
    EXPECT_EQ("", keys());
    clock.advance(1);
    EXPECT_EQ("*37", keys());
    clock.advance(platform::ControllerKeys::kRepeatIntervalMs);
    EXPECT_EQ("*37", keys());
    // A waiting window wakes for the repeat.
    WindowEvent e;
    ASSERT_TRUE(window->wait(e, 1000));
    EXPECT_TRUE(e.type == WindowEvent::KeyDown && e.repeat && e.key == 37);

    ASSERT_TRUE(platform::detachVirtualController(pad));
    pad = -1;
    EXPECT_EQ("-37", keys());
    clock.advance(1000);
    EXPECT_EQ("", keys());
}

TEST_F(GameController, LosingTheFocusLetsGoOfWhatIsHeld)
{
    platform::setControllerButton(pad, ControllerButton::A, true);
    EXPECT_EQ("+13", keys());
    platform::setControllerStick(pad, -32768, 0);
    EXPECT_EQ("+37", keys());
    platform::pushFocus(*window, false);
    EXPECT_EQ("-13 -37", keys());
    clock.advance(1000);
    EXPECT_EQ("", keys()) << "nothing repeats";
}

}  // namespace
