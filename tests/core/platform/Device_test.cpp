/*
 * Checks how device facts are made from environment variables, how the window scale is chosen, and
 * how a set of facts can be replaced for the process. The parsing tests pass a map as the
 * environment, so the real one is neither read nor changed by them.
 */
#include "platform/Device.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The lookup answers null for a variable that is not in the map, as getenv does. The pointers it
// returns point into env, which lives until the call is over.
platform::DeviceFacts parse(const std::map<std::string, std::string>& env, std::string* warnings = nullptr)
{
    return platform::parseDeviceFacts(
        [&](const char* name) -> const char* {
            auto it = env.find(name);
            return it == env.end() ? nullptr : it->second.c_str();
        },
        warnings);
}

TEST(DeviceFacts, DefaultsAreAQvgaPocketPc)
{
    auto f = parse({});
    EXPECT_EQ(240, f.screenWidth);
    EXPECT_EQ(320, f.screenHeight);
    EXPECT_EQ("PocketPC", f.platformType);
    EXPECT_TRUE(f.hasTouchScreen());
    EXPECT_EQ(5, f.versionMajor);
    EXPECT_EQ(0, f.windowScale) << "no scale: the window fits the display";
    EXPECT_EQ(0, f.orientation);
    EXPECT_FALSE(f.fullScreen) << "the game starts in a window";
}

// The scale is the smaller of the two whole quotients, held between 1 and 8. For 176x208 in
// 1024x768 the width allows 5 and the height 3, so it is 3; 480x640 in 300x300 gives 0 and is
// raised to 1.
TEST(DeviceFacts, FittingWindowScaleIsTheLargestWholeFactorThatFits)
{
    struct Case {
        int width, height, areaWidth, areaHeight, scale;
    } cases[] = {
        {480, 640, 1024, 768, 1},  // 2 would be 1280 lines high
        {240, 320, 1024, 768, 2}, {176, 208, 1024, 768, 3}, {640, 480, 1024, 768, 1},
        {240, 320, 1920, 1050, 3},  // a 1080p desktop less its panel
        {240, 320, 480, 640, 2},  // fits exactly
        {480, 640, 300, 300, 1},  // never below 1
        {16, 16, 4096, 4096, 8},  // never above what the environment may set
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.scale, platform::fittingWindowScale(c.width, c.height, c.areaWidth, c.areaHeight))
            << c.width << "x" << c.height << " in " << c.areaWidth << "x" << c.areaHeight;
    }
}

TEST(DeviceFacts, EnvironmentReplacesEachFact)
{
    auto f = parse({{"BASALT_SCREEN", "480x640"}, {"BASALT_PLATFORM", "SmartPhone"}, {"BASALT_OEM", "HP IPAQ H6340"},
        {"BASALT_OS_VERSION", "6.1"}, {"BASALT_ORIENTATION", "270"}, {"BASALT_DPI", "192"},
        {"BASALT_WINDOW_SCALE", "1"}, {"BASALT_FRAMEBUFFER", "rgb565"}, {"BASALT_FULLSCREEN", "1"}});
    EXPECT_EQ(480, f.screenWidth);
    EXPECT_EQ(640, f.screenHeight);
    EXPECT_EQ("SmartPhone", f.platformType);
    EXPECT_FALSE(f.hasTouchScreen());
    EXPECT_EQ("HP IPAQ H6340", f.oemInfo);
    EXPECT_EQ(6, f.versionMajor);
    EXPECT_EQ(1, f.versionMinor);
    EXPECT_EQ(270, f.orientation);
    EXPECT_EQ(192, f.dpi);
    EXPECT_EQ(1, f.windowScale);
    EXPECT_EQ("rgb565", f.frameBuffer);
    EXPECT_TRUE(f.fullScreen);
}

TEST(DeviceFacts, BadValuesKeepDefaultsAndWarn)
{
    // One variable to a map, so begin() below names the culprit. Case matters, as pocketpc and
    // RGB565 show. A scale of 0 equals the default, so there only the warning tells that it was
    // refused.
    const std::map<std::string, std::string> bad[] = {
        {{"BASALT_SCREEN", "240*320"}},
        {{"BASALT_SCREEN", "0x320"}},
        {{"BASALT_SCREEN", "-240x320"}},
        {{"BASALT_PLATFORM", "pocketpc"}},
        {{"BASALT_ORIENTATION", "45"}},
        {{"BASALT_WINDOW_SCALE", "0"}},
        {{"BASALT_WINDOW_SCALE", "2.5"}},
        {{"BASALT_OS_VERSION", "five"}},
        {{"BASALT_FRAMEBUFFER", "RGB565"}},
        {{"BASALT_FULLSCREEN", "yes"}},
    };
    platform::DeviceFacts defaults;
    for (const auto& env : bad) {
        std::string warnings;
        auto f = parse(env, &warnings);
        SCOPED_TRACE(env.begin()->first + "=" + env.begin()->second);
        EXPECT_FALSE(warnings.empty());
        EXPECT_EQ(defaults.screenWidth, f.screenWidth);
        EXPECT_EQ(defaults.platformType, f.platformType);
        EXPECT_EQ(defaults.orientation, f.orientation);
        EXPECT_EQ(defaults.windowScale, f.windowScale);
        EXPECT_EQ(defaults.versionMajor, f.versionMajor);
        EXPECT_EQ(defaults.fullScreen, f.fullScreen);
    }
}

TEST(DeviceFacts, ReplacementWinsUntilReset)
{
    platform::DeviceFacts f;
    f.oemInfo = "Test Board";
    platform::setDeviceFacts(f);
    EXPECT_EQ("Test Board", platform::device().oemInfo);
    // The replacement holds for the whole process, so without the reset later tests would see the
    // Test Board too.
    platform::resetDeviceFacts();
    EXPECT_NE("Test Board", platform::device().oemInfo);
}

}  // namespace
