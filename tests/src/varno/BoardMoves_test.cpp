// Moves on small hand-made levels whose outcome is worked out by hand.
// Launcher 0 shoots along column 7 from row 0 to row 7, launcher 8 along
// row 0 from column 0 to column 7.
#include "src/varno/Board.h"
#include "src/varno/BoardSounds.h"
#include "src/varno/RandomDraw.h"

#include "support/BoardFixtures.h"

#include <gtest/gtest.h>

namespace {

using testsupport::BoardBed;
using testsupport::TestLevel;

TEST(BoardMoves, ThreeLikeCubesInALineAreRemovedTwoAreNot)
{
    BoardBed bed;
    bed.start(TestLevel().put(0, 6, 7, 0).put(0, 7, 7, 6).put(0, 7, 0, 1).weights(1, 0, 0, 0, 0));
    bed.shoot(0, 0);
    EXPECT_EQ(bed.type(0, 5, 7), -1);
    EXPECT_EQ(bed.type(0, 6, 7), -1);
    EXPECT_EQ(bed.type(0, 7, 7), -1);
    EXPECT_EQ(bed.score().playerScore[0], 15);
    EXPECT_EQ(bed.host.count(boardsound::kDisappear), 1);
    EXPECT_EQ(bed.host.count(boardsound::kBonus), 1);  // the bonus cube of the chain

    BoardBed two;
    two.start(TestLevel().put(0, 7, 7, 0).put(0, 7, 0, 1).weights(1, 0, 0, 0, 0));
    two.shoot(0, 0);
    EXPECT_EQ(two.type(0, 6, 7), 0);  // it could not push from the last track cell
    EXPECT_EQ(two.type(0, 7, 7), 0);
    EXPECT_EQ(two.score().playerScore[0], 0);
}

TEST(BoardMoves, PushCompletesChainsAndATwoColourCubeKeepsItsOtherColour)
{
    // The launched colour-2 cube pushes the (1,2) cube from row 3 to row 4:
    // first a colour-2 chain through the launched cube takes colour 2 off the
    // pushed cube, then the plain colour-1 cube it leaves chains with two more.
    BoardBed bed;
    bed.start(TestLevel().put(0, 3, 7, 45).put(0, 3, 6, 1).put(0, 4, 6, 0).put(0, 5, 7, 0).weights(1, 0, 0, 0, 0));
    bed.shoot(0, 1);
    for (auto [row, column] : {std::pair {3, 6}, {3, 7}, {4, 6}, {4, 7}, {5, 7}}) {
        EXPECT_EQ(bed.type(0, row, column), -1) << row << "," << column;
    }
    // Two chain groups of three in one move: 15 + 15 x 2, the second with the combo sound.
    EXPECT_EQ(bed.score().playerScore[0], 45);
    EXPECT_EQ(bed.host.count(boardsound::kCombo), 1);
    EXPECT_EQ(bed.host.count(boardsound::kClashMove), 1);
}

TEST(BoardMoves, ColourCubeCrumblesACrackedCubeScoresItAndFliesOn)
{
    BoardBed bed;
    bed.start(TestLevel().put(0, 2, 7, 18).put(0, 7, 0, 1).weights(1, 0, 0, 0, 0));
    bed.shoot(0, 1);
    EXPECT_EQ(bed.type(0, 2, 7), -1);
    EXPECT_EQ(bed.type(0, 7, 7), 1);
    EXPECT_EQ(bed.score().playerScore[0], 3);
    EXPECT_EQ(bed.host.count(boardsound::kClashCrumble), 1);
}

TEST(BoardMoves, LiftRaisesTheColumnUnlessItsTopIsTaken)
{
    BoardBed bed;
    bed.start(TestLevel().put(0, 3, 7, 1).put(1, 3, 7, 2).put(0, 7, 0, 3).weights(1, 0, 0, 0, 0));
    bed.shoot(0, 35);  // a colour-3 lift cube
    EXPECT_EQ(bed.type(0, 3, 7), 2);
    EXPECT_EQ(bed.type(1, 3, 7), 1);
    EXPECT_EQ(bed.type(2, 3, 7), 2);
    EXPECT_EQ(bed.host.count(boardsound::kLift), 1);

    // Now the top is taken: the lift clashes and stays in front as a plain cube.
    bed.shoot(0, 37);
    EXPECT_EQ(bed.type(0, 2, 7), 4);
    EXPECT_EQ(bed.type(2, 3, 7), 2);
    EXPECT_EQ(bed.host.count(boardsound::kClash), 1);
}

TEST(BoardMoves, LiftRepairsACrackedCube)
{
    BoardBed bed;
    bed.start(TestLevel().put(0, 1, 7, 20).put(0, 7, 0, 3).weights(1, 0, 0, 0, 0));
    bed.shoot(0, 33);
    EXPECT_EQ(bed.type(0, 1, 7), 0);
    EXPECT_EQ(bed.type(1, 1, 7), 2);  // the repaired colour-3 cube
}

TEST(BoardMoves, RecolouringCubeRecoloursAndLiftsTheHitCube)
{
    BoardBed bed;
    bed.start(TestLevel().put(0, 1, 7, 7).put(0, 7, 0, 3).weights(1, 0, 0, 0, 0));
    bed.shoot(0, 31);  // colour 5
    EXPECT_EQ(bed.type(0, 1, 7), 4);
    EXPECT_EQ(bed.type(1, 1, 7), 10);  // still a bonus cube, now of colour 5
    EXPECT_EQ(bed.host.count(boardsound::kIntegrate), 1);
}

TEST(BoardMoves, ExplosionClearsTheSquareInsideTheBoardThroughBlockers)
{
    BoardBed bed;
    TestLevel level;
    level.put(0, 0, 7, 24).put(0, 1, 7, 24).put(0, 0, 6, 2).put(0, 1, 6, 3).put(1, 1, 6, 4).put(0, 2, 7, 5);
    level.put(0, 3, 7, 0).put(0, 2, 5, 1).weights(1, 0, 0, 0, 0);
    bed.start(level);
    bed.shoot(0, 25);  // hits the blocker in the corner cell (row 0, column 7)
    // Rows 0..1 and columns 6..7 go; row 2 and column 5 lie outside the square.
    EXPECT_EQ(bed.type(0, 0, 7), -1);
    EXPECT_EQ(bed.type(0, 1, 7), -1);
    EXPECT_EQ(bed.type(0, 0, 6), -1);
    EXPECT_EQ(bed.type(0, 1, 6), 4);  // fell from layer 1, one layer: not cracked
    EXPECT_EQ(bed.type(1, 1, 6), -1);
    EXPECT_EQ(bed.type(0, 2, 7), 5);
    EXPECT_EQ(bed.type(0, 2, 5), 1);
    EXPECT_EQ(bed.score().cubesRemoved[0], 4);
}

TEST(BoardMoves, FlashRemovesABlockerAndVanishesOverAnEmptyTrack)
{
    BoardBed bed;
    bed.start(TestLevel().put(0, 4, 7, 24).put(0, 7, 0, 1).weights(1, 0, 0, 0, 0));
    bed.shoot(0, 26);
    EXPECT_EQ(bed.type(0, 4, 7), -1);
    bed.shoot(0, 26);
    for (int32_t row = 0; row < 8; ++row) {
        EXPECT_EQ(bed.type(0, row, 7), -1);
    }
}

TEST(BoardMoves, ACubeFallingTwoLayersArrivesCracked)
{
    // The chain takes the two cubes under the colour-4 cube on top.
    BoardBed bed;
    bed.start(TestLevel().put(0, 7, 7, 0).put(1, 7, 7, 0).put(2, 7, 7, 3).weights(1, 0, 0, 0, 0));
    bed.shoot(0, 0);
    EXPECT_EQ(bed.type(0, 6, 7), -1);
    EXPECT_EQ(bed.type(2, 7, 7), -1);
    EXPECT_EQ(bed.type(1, 7, 7), -1);
    EXPECT_EQ(bed.type(0, 7, 7), 21);
    EXPECT_EQ(bed.host.count(boardsound::kFallCrumble), 1);
    EXPECT_TRUE(bed.rules().isSettled());
}

TEST(BoardMoves, BlockedLaunchIsNoMove)
{
    BoardBed bed;
    bed.start(TestLevel().put(0, 0, 7, 24).put(0, 7, 0, 1).weights(1, 0, 0, 0, 0));
    int32_t cube = 1;
    bed.shoot(0, cube);
    EXPECT_FALSE(bed.rules().moved);
    EXPECT_EQ(bed.rules().launcherCube, cube);  // no new cube was drawn
    EXPECT_EQ(bed.type(0, 0, 7), 24);
    EXPECT_EQ(bed.host.count(boardsound::kMove), 0);
}

TEST(BoardMoves, TheSimpleEntryTestAgreesWithSimulatingTheLaunch)
{
    // Random bottom layers and stacks against every launchable cube.
    BoardBed bed;
    bed.start(TestLevel().put(0, 7, 7, 0).weights(1, 0, 0, 0, 0));
    DRandom r;
    testsupport::seed(r, 99);
    const int32_t pool[] = {-1, -1, -1, 0, 1, 7, 13, 19, 24, 45};
    const int32_t launchable[] = {0, 3, 25, 26, 28, 34, 41};
    for (int32_t round = 0; round < 60; ++round) {
        for (int32_t i = 0; i < 192; ++i) {
            bool below = i < 64 || bed.rules().cells[i - 64].type != -1;
            bed.rules().cells[i].type = below ? pool[unsignedRandom(r, 10)] : -1;
        }
        for (int32_t k = 0; k < 16; ++k) {
            for (int32_t c : launchable) {
                BoardRules copy = bed.rules();
                copy.simulateLaunch(k, c);
                ASSERT_EQ(bed.rules().canEnter(k, c), copy.moved) << "launcher " << k << " cube " << c;
            }
        }
    }
    EXPECT_EQ(BoardRules::simulationHostCalls(), 0);
}

}  // namespace
