// Geometry of cells and launchers, the level-start reveal and the player's
// keys and stylus.
#include "src/varno/Board.h"

#include "support/BoardFixtures.h"

#include <gtest/gtest.h>

namespace {

using testsupport::BoardBed;
using testsupport::TestLevel;

TEST(BoardGeometry, CellsAndLaunchersAtTwoScreenSizes)
{
    // A cell number is layer * 64 + row * 8 + column, and the launchers follow from 192. At 240 x
    // 320, x is 107 + 13 * (row - column), where 107 is (240 - 26) / 2: cell 7 is row 0, column 7,
    // so 107 - 91 = 16, and cell 56 mirrors it at 198. One layer up is 10 pixels higher here but 7
    // on the small screen, where cell 128 lies two layers up at 135 - 14 = 121.
    struct Case {
        int32_t w, h, size;
        int32_t cell, x, y;
    } cases[] = {
        // 240 x 320 with 26-pixel cubes.
        {240, 320, 26, 0, 107, 205},  // near corner
        {240, 320, 26, 63, 107, 78},  // far corner
        {240, 320, 26, 7, 16, 141},  // left corner
        {240, 320, 26, 56, 198, 141},  // right corner
        {240, 320, 26, 64, 107, 195},  // above the near corner
        {240, 320, 26, 192, 3, 150},  // launcher 0
        {240, 320, 26, 199, 94, 214},  // launcher 7
        {240, 320, 26, 200, 120, 214},  // launcher 8
        {240, 320, 26, 207, 211, 150},  // launcher 15
        // 176 x 208 with 18-pixel cubes.
        {176, 208, 18, 0, 79, 135},
        {176, 208, 18, 7, 16, 90},
        {176, 208, 18, 128, 79, 121},
        {176, 208, 18, 192, 7, 96},
    };
    for (const Case& c : cases) {
        BoardBed bed(testsupport::testMetrics(c.w, c.h, c.size));
        const BoardCell& cell = bed.rules().cells[c.cell];
        EXPECT_EQ(cell.x, c.x) << c.w << "x" << c.h << " cell " << c.cell;
        EXPECT_EQ(cell.y, c.y) << c.w << "x" << c.h << " cell " << c.cell;
    }
}

TEST(BoardGeometry, PaintOrdersRunLinesLeftToRightOrRightToLeft)
{
    BoardBed bed;
    const BoardRules& r = bed.rules();
    // Line 0 of each layer holds the far corner alone, line 1 two cells.
    EXPECT_EQ(r.listA[0], 63);
    EXPECT_EQ(r.listA[1], 127);
    EXPECT_EQ(r.listA[2], 191);
    EXPECT_EQ(r.listA[3], 55);  // row 6, column 7: x grows with the row
    EXPECT_EQ(r.listA[4], 62);
    // The second list swaps the neighbours within a line: cell 62 at x 120 now comes before cell
    // 55 at x 94.
    EXPECT_EQ(r.listB[3], 62);
    EXPECT_EQ(r.listB[4], 55);
    for (int32_t k = 0; k < 16; ++k) {
        EXPECT_EQ(r.listA[192 + k], 192 + k);
    }
    EXPECT_EQ(r.trackSlope, 702);
    EXPECT_EQ(r.flightSpeed, 8);
    EXPECT_EQ(r.fallSpeed, 2);
}

TEST(BoardGeometry, SelectingALauncherTurnsLiftsAndAimsAtTheFirstCube)
{
    BoardBed bed;
    bed.start(TestLevel().put(0, 4, 4, 24).weights(0, 0, 0, 0, 0));
    BoardRules& r = bed.rules();
    // A lift has one type for each side, 6 apart, so 40 turns into 34 at launcher 3 and back into
    // 40 at launcher 12.
    r.launcherCube = 40;
    r.selectLauncher(3);
    EXPECT_EQ(r.launcherCube, 34);
    EXPECT_EQ(r.cells[195].type, 34);
    // Column 4: the blocker in row 4 is the target, without colour.
    const BoardCell& first = r.cells[BoardRules::trackCell(3, 0)];
    const BoardCell& target = r.cells[4 * 8 + 4];
    EXPECT_EQ(r.aim.side, 1);
    EXPECT_EQ(r.aim.x0, first.x);
    EXPECT_EQ(r.aim.y0, first.y + 29);
    // From the left side the line ends at the target's right edge, a full cube width of 26; from
    // the right side it ends at the middle, 13. The painter clips the beam at this point.
    EXPECT_EQ(r.aim.x1, target.x + 26);
    EXPECT_EQ(r.aim.y1, target.y + 14);
    EXPECT_EQ(r.aim.colour1, 0);

    r.selectLauncher(12);
    EXPECT_EQ(r.launcherCube, 40);
    // Selecting another launcher must empty the cell of the one left behind.
    EXPECT_EQ(r.cells[195].type, -1);
    EXPECT_EQ(r.aim.side, 0);
    EXPECT_EQ(r.aim.x1, target.x + 13);
    r.selectLauncher(13);  // row 5 is empty
    // Without a target the place counts as -1000 and the offset of 13 is still added, so the end
    // point lies far off the screen.
    EXPECT_EQ(r.aim.x1, -1000 + 13);
    EXPECT_EQ(r.aim.y1, -1000);
    EXPECT_EQ(r.aim.colour1, 0);
}

TEST(BoardReveal, CubesFadeInOneByOneAndAKeyShowsAll)
{
    BoardBed bed;
    // The level is started on the board itself, so that the test can watch the reveal from its
    // first step.
    bed.board->startLevel(
        TestLevel().put(0, 7, 7, 0).put(0, 6, 7, 1).put(0, 0, 0, 2).weights(1, 0, 0, 0, 0).data(), 1, 1, 255);
    BoardRules& r = bed.rules();
    ASSERT_EQ(r.state, BoardRules::kReveal);
    EXPECT_EQ(r.cells[63].alpha, 0);
    bed.tick();
    EXPECT_EQ(r.cells[63].alpha, 51);
    bed.tick();
    EXPECT_EQ(r.cells[63].alpha, 102);
    // One more cube joins with each tick, in paint order: after two ticks cell 63 has had two
    // steps of 51 and cell 55 one.
    EXPECT_EQ(r.cells[55].alpha, 51);
    bed.host.keyState.anyKey = true;
    bed.tick();
    EXPECT_EQ(r.state, BoardRules::kIdle);
    // An alpha of -1 means the cube is no longer fading. The press that ends the reveal is also
    // used up, as the check below shows.
    for (int32_t i : {63, 55, 0}) {
        EXPECT_EQ(r.cells[i].alpha, -1);
    }
    EXPECT_FALSE(bed.host.keyState.anyKey);

    BoardBed empty;
    // With no cube to reveal, a single tick is enough to reach the idle state.
    empty.board->startLevel(TestLevel().data(), 1, 1, 255);
    empty.tick();
    EXPECT_EQ(empty.rules().state, BoardRules::kIdle);
}

TEST(BoardInput, HeldKeyMovesTheLauncherEvery200Ms)
{
    BoardBed bed;
    bed.start(TestLevel().put(0, 7, 7, 0).weights(1, 0, 0, 0, 0));
    bed.host.keyState.left = true;
    std::vector<int32_t> seen;
    // Eleven ticks are just enough to see two steps of five ticks each, which makes a tick 40 ms.
    for (int32_t i = 0; i < 11; ++i) {
        bed.tick();
        seen.push_back(bed.rules().currentLauncher);
    }
    std::vector<int32_t> expected = {15, 15, 15, 15, 15, 14, 14, 14, 14, 14, 13};
    EXPECT_EQ(seen, expected);
}

TEST(BoardInput, StylusLaunchesOnReleaseInModeZeroAndAtOnceInsideTheBoardOtherwise)
{
    TestLevel level;
    level.put(0, 7, 7, 0).weights(1, 0, 0, 0, 0);
    BoardBed bed;
    bed.start(level);
    // In mode 0 the press only arms the launch, and the tick that sees the stylus up fires it.
    bed.host.mode = 0;
    bed.host.keyState.pointerDown = true;
    bed.host.keyState.pointerX = 107;
    bed.host.keyState.pointerY = 150;
    bed.tick();
    EXPECT_EQ(bed.rules().state, BoardRules::kIdle);
    EXPECT_TRUE(bed.rules().launchOnRelease);
    bed.host.keyState.pointerDown = false;
    bed.tick();
    EXPECT_EQ(bed.rules().state, BoardRules::kFlight);

    BoardBed direct;
    direct.start(level);
    direct.host.keyState.pointerDown = true;
    direct.host.keyState.pointerX = 5;  // outside the diamond
    direct.host.keyState.pointerY = 5;
    direct.tick();
    EXPECT_EQ(direct.rules().state, BoardRules::kIdle);
    // The stylus stays down between the two ticks, so sliding onto the board is enough to launch
    // without a new press.
    direct.host.keyState.pointerX = 107;
    direct.host.keyState.pointerY = 150;
    direct.tick();
    EXPECT_EQ(direct.rules().state, BoardRules::kFlight);
}

TEST(BoardInput, DragPicksTheLauncherUnderTheStylus)
{
    BoardBed bed;
    bed.start(TestLevel().put(0, 7, 7, 0).weights(1, 0, 0, 0, 0));
    BoardKeys& keys = bed.host.keyState;
    keys.pointerDown = keys.dragging = true;
    keys.pointerX = 5;
    keys.pointerY = 300;
    bed.tick();  // the drag starts
    // The launchers overlap, each 26 wide and 13 apart. On the left x 42 picks launcher 3, which
    // starts there; on the right x 159 picks launcher 10, whose middle it is. x 107 lies in the
    // gap between the sides and keeps the previous choice, so the order of the cases matters. 0
    // and 237 lie beyond the ends and give the outermost launchers.
    struct Case {
        int32_t x, launcher;
    } cases[] = {{0, 0}, {3 + 13 * 3, 3}, {3 + 13 * 8, 3}, {3 + 13 * 12, 10}, {3 + 13 * 18, 15}};
    for (const Case& c : cases) {
        keys.pointerX = c.x;
        bed.tick();
        EXPECT_EQ(bed.rules().currentLauncher, c.launcher) << c.x;
    }
    EXPECT_EQ(bed.rules().state, BoardRules::kIdle);
}

TEST(BoardInput, KeyAfterTheResultHandsItToTheGame)
{
    BoardBed bed;
    bed.start(TestLevel().put(0, 6, 7, 0).put(0, 7, 7, 0).weights(1, 0, 0, 0, 0).rules(4));
    // The launched cube stops in row 5 and completes a chain of three in column 7, which empties
    // the board.
    bed.shoot(0, 0);
    ASSERT_EQ(bed.score().result, kResultCompleted);
    EXPECT_EQ(bed.score().endReason, kEndBoardCleared);
    bed.host.now += 1000;
    bed.host.keyState.fire = true;
    bed.tick();
    ASSERT_EQ(bed.host.levelEnds.size(), 1u);
    EXPECT_EQ(bed.host.levelEnds[0], 2);
}

}  // namespace
