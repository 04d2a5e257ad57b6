#include "platform/sdl/ControllerKeys.h"

#include <gtest/gtest.h>

#include <string>

#include "core/platform/sdl/KeyLog.h"
#include "platform/VirtualKeys.h"

namespace {

using platform::ControllerKeys;
using platform::WindowEvent;
using namespace platform;

// The key events taken from the queue (KeyLog.h).
std::string take(std::deque<WindowEvent>& q)
{
    std::string s;
    for (const WindowEvent& e : q)
        testsupport::logKey(s, e);
    q.clear();
    return s;
}

TEST(ControllerKeys, TheStickGivesAnArrowOutsideItsDeadZoneAndKeepsItNearADiagonal)
{
    constexpr int kPress = ControllerKeys::kStickPress, kRelease = ControllerKeys::kStickRelease;
    struct Case {
        int x, y, current, arrow;
    } cases[] = {
        {0, 0, 0, 0},
        {kPress - 1, 0, 0, 0},  // the dead zone and the way out of it
        {kPress, 0, 0, kKeyRight},
        {-32768, 0, 0, kKeyLeft},
        {0, -20000, 0, kKeyUp},
        {3000, 32767, 0, kKeyDown},
        {kRelease, 0, kKeyRight, kKeyRight},  // held down to the release lean
        {kRelease - 1, 0, kKeyRight, 0},
        {20000, 21000, kKeyRight, kKeyRight},  // a diagonal keeps what it had
        {21000, 20000, kKeyDown, kKeyDown},
        {12000, 20000, kKeyRight, kKeyDown},  // clearly further down: it switches
        {-20000, 0, kKeyRight, kKeyLeft},  // flicked across
        {kRelease - 1, -kPress, kKeyRight, kKeyUp},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.arrow, stickDirection(c.x, c.y, c.current)) << c.x << "," << c.y << " had " << c.current;
}

TEST(ControllerKeys, AKeyGoesDownWithItsFirstHolderAndUpWithItsLast)
{
    ControllerKeys keys;
    std::deque<WindowEvent> q;
    keys.press(1, 11, kKeyUp, 0, q);  // the d-pad
    keys.stick(1, 0, -30000, 0, q);  // and the stick the same way
    keys.press(2, 0, kKeyReturn, 0, q);  // another controller
    keys.press(2, 0, kKeyReturn, 0, q);  // a press SDL repeats counts once
    EXPECT_EQ("+38 +13", take(q));
    keys.release(1, 11, q);
    EXPECT_EQ("", take(q));
    keys.stick(1, 0, 0, 0, q);
    keys.release(2, 0, q);
    keys.release(2, 0, q);
    keys.press(1, 5, 0, 0, q);  // a button that stands for no key
    EXPECT_EQ("-38 -13", take(q));

    // Unplugged, a controller's keys go up; another's stay down.
    keys.press(1, 0, kKeyReturn, 0, q);
    keys.stick(1, 30000, 0, 0, q);
    keys.press(2, 1, kKeyEscape, 0, q);
    keys.press(2, 0, kKeyReturn, 0, q);
    EXPECT_EQ("+13 +39 +27", take(q));
    keys.unplug(1, q);
    EXPECT_EQ("-39", take(q));
    keys.releaseAll(q);
    EXPECT_EQ("-27 -13", take(q));
}

TEST(ControllerKeys, TheArrowPressedLastRepeatsWhileHeldAsAKeyDoes)
{
    constexpr uint64_t kDelay = ControllerKeys::kRepeatDelayMs, kInterval = ControllerKeys::kRepeatIntervalMs;
    ControllerKeys keys;
    std::deque<WindowEvent> q;
    WindowEvent e;
    keys.press(1, 0, kKeyReturn, 1000, q);
    EXPECT_EQ(-1, keys.msUntilRepeat(1000)) << "only the arrows repeat";
    keys.press(1, 14, kKeyRight, 1000, q);
    EXPECT_EQ("+13 +39", take(q));
    EXPECT_EQ(int64_t(kDelay), keys.msUntilRepeat(1000));
    EXPECT_FALSE(keys.repeat(1000 + kDelay - 1, e));
    ASSERT_TRUE(keys.repeat(1000 + kDelay, e));
    q.push_back(e);
    EXPECT_EQ("*39", take(q));
    EXPECT_EQ(int64_t(kInterval), keys.msUntilRepeat(1000 + kDelay));
    // A late pump gets one repeat, not the ones it missed.
    ASSERT_TRUE(keys.repeat(5000, e));
    EXPECT_FALSE(keys.repeat(5000, e));

    // The stick's arrow takes the repeat over, after the delay; let go, nothing repeats.
    keys.stick(1, 0, 30000, 6000, q);
    EXPECT_EQ("+40", take(q));
    EXPECT_FALSE(keys.repeat(6000 + kDelay - 1, e));
    ASSERT_TRUE(keys.repeat(6000 + kDelay, e));
    EXPECT_EQ(kKeyDown, e.key);
    keys.stick(1, 0, 0, 7000, q);
    EXPECT_EQ("-40", take(q));
    EXPECT_EQ(-1, keys.msUntilRepeat(7000)) << "the right arrow, still held, was not the last pressed";
}

}  // namespace
