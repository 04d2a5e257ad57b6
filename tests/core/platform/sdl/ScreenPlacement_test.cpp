#include "platform/sdl/ScreenPlacement.h"

#include <gtest/gtest.h>

namespace {

using platform::ScreenPlacement;

TEST(ScreenPlacement, FullScreenTakesTheLargestWholeScaleThatFitsCentred)
{
    struct Case {
        int width, height, areaWidth, areaHeight;
        ScreenPlacement placed;
    } cases[] = {
        {240, 320, 1024, 768, {2, 272, 64}}, {240, 320, 1920, 1080, {3, 600, 60}},
        {320, 240, 1920, 1080, {4, 320, 60}},  // the width decides
        {240, 320, 480, 640, {2, 0, 0}},  // fits exactly
        {16, 16, 4096, 2160, {135, 968, 0}},  // no cap as the window's scale has
        {480, 640, 800, 600, {1, 160, -20}},  // too tall even at 1: centred, the edges outside
    };
    for (const Case& c : cases) {
        const ScreenPlacement p = platform::centredPlacement(c.width, c.height, c.areaWidth, c.areaHeight);
        EXPECT_EQ(c.placed, p) << c.width << "x" << c.height << " in " << c.areaWidth << "x" << c.areaHeight << ": "
                               << p.scale << " at " << p.left << "," << p.top;
    }
}

// A 240 x 320 screen at scale 2 from (272, 64): the 1024 x 768 display's full screen.
TEST(ScreenPlacement, WindowPointsMapToTheDevicePixelUnderThem)
{
    const ScreenPlacement p {2, 272, 64};
    struct Case {
        int x, y;
        bool on;
        int deviceX, deviceY;
    } cases[] = {
        {272, 64, true, 0, 0},
        {273, 65, true, 0, 0},
        {274, 66, true, 1, 1},
        {272 + 2 * 100 + 1, 64 + 2 * 50, true, 100, 50},
        {751, 703, true, 239, 319},  // the last pixel
        {752, 703, false, 239, 319},  // right of it: held to the edge
        {271, 63, false, 0, 0},
        {0, 767, false, 0, 319},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.on, platform::onScreen(p, 240, 320, c.x, c.y)) << c.x << "," << c.y;
        EXPECT_EQ(c.deviceX, platform::deviceCoordinate(c.x, p.left, p.scale, 240)) << c.x;
        EXPECT_EQ(c.deviceY, platform::deviceCoordinate(c.y, p.top, p.scale, 320)) << c.y;
    }
}

}  // namespace
