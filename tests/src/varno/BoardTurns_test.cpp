// Turns of the duel, the computer player and the level end after a move.
#include "src/varno/Board.h"

#include "support/BoardFixtures.h"

#include <gtest/gtest.h>

namespace {

using testsupport::BoardBed;
using testsupport::TestLevel;

// A duel with bonus cubes spread over the board and a 20 s turn.
TestLevel duelLevel()
{
    TestLevel level;
    level.put(0, 7, 7, 6).put(0, 6, 7, 0).put(0, 7, 3, 7).put(0, 7, 2, 1).put(0, 3, 7, 8).put(0, 5, 5, 2);
    return level.weights(1, 0, 0, 0, 0).rules(kGoalDuel, 0, 0, 20);
}

TEST(BoardTurns, ComputerThinksAimsAndLaunchesThenTheTurnComesBack)
{
    BoardBed bed;
    bed.start(duelLevel());
    bed.score().fearValue = 0;  // no skipped turns
    bed.shoot(8, 1);
    ASSERT_EQ(bed.rules().currentPlayer, 1);
    ASSERT_EQ(bed.rules().state, BoardRules::kThinking);
    int32_t target = bed.rules().computerTarget;
    for (int32_t i = 0; i < 23; ++i) {
        bed.tick();
    }
    EXPECT_EQ(bed.rules().state, BoardRules::kAiming);
    EXPECT_TRUE(bed.score().acted);
    int32_t steps = 0;
    while (bed.rules().state == BoardRules::kAiming && steps < 1000) {
        int32_t before = bed.rules().currentLauncher;
        bed.tick();
        ++steps;
        if (bed.rules().state == BoardRules::kAiming && bed.rules().currentLauncher != before) {
            // One launcher per fifth tick, the shorter way round.
            EXPECT_EQ(steps % 5, 0);
        }
    }
    EXPECT_EQ(bed.rules().currentLauncher, target);
    bed.settle();
    EXPECT_EQ(bed.rules().currentPlayer, 0);
    EXPECT_EQ(bed.rules().state, BoardRules::kIdle);
}

TEST(BoardTurns, TurnTimeOutDrawsTheNextCubeThenPassesTheTurn)
{
    BoardBed bed;
    bed.start(duelLevel(), kModeHotSeat);  // hot seat: both players human
    int32_t next = bed.score().preview[0].type;
    for (int32_t i = 0; i < 600 && bed.rules().currentPlayer == 0; ++i) {
        bed.tick();
    }
    EXPECT_EQ(bed.rules().currentPlayer, 1);
    EXPECT_EQ(bed.rules().launcherCube, next);
    EXPECT_EQ(bed.score().remainingSeconds, 20);
    EXPECT_FALSE(bed.score().turnOver);
    EXPECT_EQ(bed.score().result, kResultNone);
}

TEST(BoardTurns, ComputerWithoutAUsableLauncherEndsTheLevel)
{
    BoardBed bed;
    TestLevel level = duelLevel();
    for (int32_t k = 0; k < 8; ++k) {
        level.put(0, 0, k, 24).put(0, k, 0, 24);
    }
    bed.start(level);
    bed.rules().nextTurn();  // the computer's turn
    EXPECT_EQ(bed.score().endReason, kEndNoLaunch);
    EXPECT_NE(bed.score().result, kResultNone);
    EXPECT_NE(bed.rules().state, BoardRules::kThinking);
}

TEST(BoardTurns, UntimedLevelEndsWhenTheNextCubeFitsNowhere)
{
    // Rows and columns 0 and 1 hold a checkerboard of two colours: a plain
    // cube can enter nowhere, the lift launched first still could.
    TestLevel level;
    for (int32_t a = 0; a < 8; ++a) {
        for (int32_t b = 0; b < 2; ++b) {
            level.put(0, a, b, (a + b) % 2).put(0, b, a, (a + b) % 2);
        }
    }
    level.weights(1, 0, 0, 0, 0).rules(5);
    BoardBed bed;
    bed.start(level);
    bed.shoot(0, 35);
    EXPECT_EQ(bed.score().result, kResultFailed);
    EXPECT_EQ(bed.score().endReason, kEndNoLaunch);
}

TEST(BoardTurns, WeakerMoveChanceDecidesBetweenTheBestAndTheDisplacedBest)
{
    // Several launchers chain colour 2; the one through the bonus cube of
    // colour 2 is prized most. With the chance at 9 in 9 the computer takes
    // the best that it displaced, with 0 one of the best.
    for (int32_t chance : {9, 0}) {
        TestLevel level = duelLevel();
        level.put(0, 7, 6, 1).put(0, 6, 6, 1).rules(kGoalDuel, 0, chance, 20);
        BoardBed bed;
        bed.start(level);
        bed.score().fearValue = 0;
        bed.rules().launcherCube = 1;
        bed.rules().nextTurn();  // from player 0 to the computer
        ASSERT_EQ(bed.rules().state, BoardRules::kThinking);
        auto points = [&](int32_t k) {
            BoardRules copy = bed.rules();
            copy.simulateLaunch(k, 1);
            return copy.score.addChainPoints(false);
        };
        int64_t best = 0;
        for (int32_t k = 0; k < 16; ++k) {
            best = std::max(best, points(k));
        }
        int64_t chosen = points(bed.rules().computerTarget);
        if (chance == 9) {
            EXPECT_LT(chosen, best);
            EXPECT_GT(chosen, 0);
        } else {
            EXPECT_EQ(chosen, best);
        }
    }
}

}  // namespace
