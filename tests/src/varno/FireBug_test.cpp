// The glowing decorations of scene 3: their curves, their fades and how the
// board keeps and paints them.
#include "src/varno/Board.h"
#include "src/varno/FireBug.h"

#include "support/BoardFixtures.h"
#include "support/RectArt.h"

#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"
#include "basalt/src/razterizer/microedition/lcdui/DImageFactoryRaz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using testsupport::BoardBed;
using testsupport::TestLevel;

TEST(FireBug, ControlPointsAndPicturesStayInTheirRanges)
{
    DRef<DRandom> random = newRef<DRandom>();
    testsupport::seed(*random, 5);
    CFireBug bug(random, 240, 320);
    int32_t pictures[3] = {};
    for (int32_t i = 0; i < 2000; ++i) {
        bug.reset();
        EXPECT_EQ(bug.t, 0.0f);
        for (int32_t x : {bug.x0, bug.x1, bug.x2}) {
            ASSERT_GE(x, -30);
            ASSERT_LT(x, 240 + 30);
        }
        for (int32_t y : {bug.y0, bug.y1, bug.y2}) {
            ASSERT_GE(y, -40);
            ASSERT_LT(y, 320 + 40);
        }
        ASSERT_GE(bug.picture, 0);
        ASSERT_LE(bug.picture, 2);
        ++pictures[bug.picture];
    }
    // Picture 2 comes half as often as each of the others.
    EXPECT_NEAR(pictures[2] * 2.0 / pictures[0], 1.0, 0.2);
    EXPECT_NEAR(pictures[1] * 1.0 / pictures[0], 1.0, 0.2);
}

TEST(FireBug, AFlightFadesInFlies1000TicksFadesOutAndStartsAgain)
{
    DRef<DRandom> random = newRef<DRandom>();
    testsupport::seed(*random, 9);
    CFireBug bug(random, 240, 320);
    bug.reset();
    bug.x0 = 10, bug.x1 = 100, bug.x2 = 200;
    bug.y0 = 300, bug.y1 = 20, bug.y2 = 150;

    bug.update();
    EXPECT_EQ(bug.x, 10);  // the curve starts at its first control point
    EXPECT_EQ(bug.y, 300);
    std::vector<int32_t> alphas {bug.alpha};
    while (bug.t > 0.0f && alphas.size() < 1100) {
        bug.update();
        alphas.push_back(bug.alpha);
    }
    // The update that finds the flight over starts a new one, at alpha 0.
    ASSERT_EQ(bug.t, 0.0f);
    EXPECT_EQ(alphas.back(), 0);
    size_t ticks = alphas.size() - 1;
    EXPECT_GE(ticks, 995u);
    EXPECT_LE(ticks, 1005u);

    // In by 12 a tick over the first 20 ticks, out the same way over the last 20.
    EXPECT_EQ(alphas[0], 12);
    for (size_t i = 1; i < 19; ++i) {
        EXPECT_NEAR(alphas[i] - alphas[i - 1], 12, 1) << "tick " << i;
    }
    EXPECT_GE(alphas[19], 228);
    EXPECT_EQ(alphas[ticks / 2], 255);
    size_t last = ticks;
    while (last > 0 && alphas[last] == 0) {
        --last;
    }
    EXPECT_LE(alphas[last], 12);
    EXPECT_LE(ticks - last, 3u);  // faded out by the end of the flight
    for (size_t i = last - 17; i <= last; ++i) {
        EXPECT_NEAR(alphas[i - 1] - alphas[i], 12, 1) << "tick " << i;
    }
    for (int32_t a : alphas) {
        EXPECT_GE(a, 0);
        EXPECT_LE(a, 255);
    }
    // The new flight fades in from its start.
    bug.update();
    EXPECT_EQ(bug.alpha, 12);
}

TEST(FireBug, SceneThreeKeepsTenThatFlyAndArePaintedAtTheirAlpha)
{
    installRasterImageFactory();
    BoardBed bed;
    TestLevel level;
    level.put(0, 7, 7, 0).weights(1, 0, 0, 0, 0);
    bed.start(level, kModeClassic, 3);
    const DRef<DVector>& bugs = bed.board->decorations();
    ASSERT_TRUE(bugs);
    ASSERT_EQ(bugs->size(), CBoard::kDecorations);
    // They start at different points of their first flight.
    std::vector<float> starts;
    for (int32_t i = 0; i < bugs->size(); ++i) {
        starts.push_back(static_cast<CFireBug*>(bugs->elementAt(i))->t);
    }
    EXPECT_NE(*std::min_element(starts.begin(), starts.end()), *std::max_element(starts.begin(), starts.end()));

    bed.tick();
    bed.tick();
    testsupport::RectArt art;
    DRef<DImage> image = DImage::createMutableImage(240, 320);
    bed.board->setArt(&art);
    bed.board->paint(*image->getGraphics());
    std::vector<testsupport::RectArt::Draw> glows;
    for (const auto& d : art.draws) {
        if (d.set == BoardArt::kGlows) {
            glows.push_back(d);
        }
    }
    ASSERT_EQ(glows.size(), size_t(CBoard::kDecorations));
    for (int32_t i = 0; i < bugs->size(); ++i) {
        const CFireBug& bug = *static_cast<CFireBug*>(bugs->elementAt(i));
        EXPECT_EQ(glows[size_t(i)].animation, bug.picture);
        EXPECT_EQ(glows[size_t(i)].x, bug.x);
        EXPECT_EQ(glows[size_t(i)].y, bug.y);
        EXPECT_EQ(glows[size_t(i)].frame, 0);
        EXPECT_EQ(glows[size_t(i)].alpha, bug.alpha);
    }

    // Another scene drops them.
    bed.start(level, kModeClassic, 2);
    EXPECT_FALSE(bed.board->decorations());
}

}  // namespace
