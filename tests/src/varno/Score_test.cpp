// The level rules: upgrades, the money reward, duels, goals and the clock.
#include "src/varno/Board.h"
#include "src/varno/BoardSounds.h"

#include "support/BoardFixtures.h"

#include <gtest/gtest.h>

namespace {

using testsupport::BoardBed;
using testsupport::TestLevel;

TEST(Score, UpgradesScaleWeightsAndTimeFromTheLevelValues)
{
    BoardBed bed;
    // Set before the start, because starting the level is what applies them.
    bed.score().upgrades[0] = 3;
    bed.score().upgrades[1] = 4;
    bed.start(TestLevel().put(0, 7, 7, 0).weights(1, 5, 0, 10, 0).rules(kGoalCubeCount, 50, 0, 95), kModeProgress);
    // The level's weights of 5 and 10 become 7 and 14, and its 95 seconds become 122.
    EXPECT_EQ(bed.score().explosiveWeight, 7);
    EXPECT_EQ(bed.score().flashWeight, 14);
    EXPECT_EQ(bed.score().timeLimit, 122);
    EXPECT_EQ(bed.score().remainingSeconds, 122);
    // A purchase re-applies them from the level values: the same weights, a full clock.
    bed.score().remainingSeconds = 40;
    // Working from the current values instead would raise the 7 and the 122 a second time.
    bed.score().applyUpgrades();
    EXPECT_EQ(bed.score().explosiveWeight, 7);
    EXPECT_EQ(bed.score().remainingSeconds, 122);

    BoardBed classic;  // other modes ignore the upgrades
    classic.score().upgrades[0] = 3;
    classic.start(TestLevel().put(0, 7, 7, 0).weights(1, 5, 0, 0, 0).rules(kGoalCubeCount, 50, 0, 95), kModeClassic);
    EXPECT_EQ(classic.score().explosiveWeight, 5);
}

TEST(Score, MoneyRewardOfACompletedProgressLevel)
{
    BoardBed bed;
    bed.score().upgrades[4] = 3;
    bed.start(TestLevel().put(0, 7, 7, 0).weights(1, 0, 0, 0, 0).rules(kGoalCubeCount, 500, 0, 60), kModeProgress);
    Score& s = bed.score();
    // The values are written straight into the score, so the reward can be checked without playing
    // a level.
    s.money = 100;
    s.moneyCubes[0] = 12;
    s.cubesRemoved[0] = 85;
    s.remainingSeconds = 40;
    s.endLevel(kEndCubeCount);
    EXPECT_EQ(s.result, kResultCompleted);
    EXPECT_EQ(s.moneyEarned, 24);
    // The purse grows by 26, two more than moneyEarned, with upgrades[4] at 3. The two figures are
    // therefore checked separately.
    EXPECT_EQ(s.money, 126);
    EXPECT_EQ(bed.host.count(boardsound::kWin), 1);
    EXPECT_EQ(bed.host.keyResets, 1);
    // A result is never changed again.
    s.endLevel(kEndTimeUp);
    EXPECT_EQ(s.result, kResultCompleted);
    // Still 126: ending the level again pays no second reward.
    EXPECT_EQ(s.money, 126);
}

TEST(Score, DuelIsDecidedWhenTheBonusCubesLeftCannotChangeTheLead)
{
    TestLevel level;
    level.put(0, 7, 7, 6).put(0, 7, 6, 7).put(0, 7, 5, 8).weights(1, 0, 0, 0, 0).rules(kGoalDuel, 0, 0, 20);
    // Three bonus cubes are left on the board. Against a lead of 3 the rival can at best draw
    // level, so the duel is decided; against a lead of 2 it could still get ahead.
    for (int32_t lead : {3, 2}) {
        BoardBed bed;
        bed.start(level);
        bed.score().bonusCubes[0] = lead;
        bed.score().checkBoard(bed.rules().cells);
        EXPECT_EQ(bed.score().duelOutcome, lead == 3 ? 2 : 0) << lead;
        EXPECT_EQ(bed.score().duelMessage, lead == 3);
        EXPECT_EQ(bed.score().result, kResultNone);  // the player ends a decided duel
    }

    // In the hot seat the decided duel ends the level at once, through the
    // normal level end (the win sound plays).
    BoardBed hotSeat;
    hotSeat.start(level, kModeHotSeat);
    // Player 1 leads by 4 with three bonus cubes left. The result is told from the side of player
    // 0, hence the failure and the lose sound.
    hotSeat.score().bonusCubes[1] = 4;
    hotSeat.score().checkBoard(hotSeat.rules().cells);
    EXPECT_EQ(hotSeat.score().result, kResultFailed);
    EXPECT_EQ(hotSeat.score().endReason, kEndNoBonusLeft);
    EXPECT_EQ(hotSeat.host.count(boardsound::kLose), 1);
}

TEST(Score, ClearedBoardEndsOnlyTheGoalsThatAskForIt)
{
    struct Case {
        int32_t goal, result;
    } cases[] = {{kGoalCubeCount, kResultCompleted}, {kGoalScore, kResultNone}, {kGoalClearBoard, kResultCompleted},
        {kGoalEndless, kResultNone}, {kGoalBonusCubes, kResultCompleted}};
    for (const Case& c : cases) {
        BoardBed bed;
        bed.start(TestLevel().put(0, 7, 7, 0).weights(1, 0, 0, 0, 0).rules(c.goal, 100));
        // Cell 63 is the level's only cube, at (0, 7, 7), so this clears the board. The target of
        // 100 is far from met, which leaves the clearing as the only reason to complete.
        bed.rules().cells[63].type = -1;
        EXPECT_EQ(bed.score().checkBoard(bed.rules().cells), c.result) << "goal " << c.goal;
    }
}

TEST(Score, ColourTargetCountsBothColoursOfATwoColourCube)
{
    BoardBed bed;
    bed.start(TestLevel().put(0, 7, 7, 1).put(0, 6, 7, 45).weights(1, 0, 0, 0, 0).rules(kGoalColour, 2, 1));
    BoardCell cell;
    cell.type = 45;  // (1, 2): colour 2 is the target
    // The cube holds the target colour once and adds one, not two, so the goal of 2 is still open.
    bed.score().countCube(cell);
    EXPECT_EQ(bed.score().targetCubes[0], 1);
    EXPECT_EQ(bed.score().result, kResultNone);
    // A cracked cube of the same colour, 18 + 1, brings the count to 2 and completes the level.
    cell.type = 19;
    bed.score().countCube(cell);
    EXPECT_EQ(bed.score().result, kResultCompleted);
    EXPECT_EQ(bed.score().endReason, kEndColourTarget);
}

TEST(Score, CountdownTicksInTheLastTenSecondsAndFailsAtZero)
{
    BoardBed bed;
    bed.start(TestLevel().put(0, 7, 7, 0).put(0, 0, 0, 1).weights(1, 0, 0, 0, 0).rules(kGoalClearBoard, 0, 0, 12));
    // The limit of 400 ticks keeps a clock that fails to run out from hanging the test.
    for (int32_t i = 0; i < 400 && bed.score().result == kResultNone; ++i) {
        bed.tick();
    }
    EXPECT_EQ(bed.score().result, kResultFailed);
    EXPECT_EQ(bed.score().endReason, kEndTimeUp);
    EXPECT_EQ(bed.score().remainingSeconds, 0);
    EXPECT_EQ(bed.host.count(boardsound::kTick), 11);  // 10 down to 0
    EXPECT_EQ(bed.host.count(boardsound::kLose), 1);
    // Keys held at the end are swallowed for 800 ms.
    bed.host.keyState.fire = true;
    bed.tick();
    // The board clears the key itself, so a key still held from play cannot dismiss the result.
    EXPECT_FALSE(bed.host.keyState.fire);
    EXPECT_TRUE(bed.host.levelEnds.empty());
    bed.host.now += 800;
    // The key has to be set again, since the tick above cleared it. With the 800 ms over, it now
    // ends the level.
    bed.host.keyState.fire = true;
    bed.tick();
    ASSERT_EQ(bed.host.levelEnds.size(), 1u);
    EXPECT_EQ(bed.host.levelEnds[0], 1);
}

TEST(Score, PopupsRiseForSixtyTicks)
{
    BoardBed bed;
    // The cube at (0, 0) is of another colour and stays behind, so the chain does not clear the
    // board.
    bed.start(TestLevel().put(0, 6, 7, 0).put(0, 7, 7, 0).put(0, 0, 0, 1).weights(1, 0, 0, 0, 0));
    bed.shoot(0, 0);
    ASSERT_EQ(bed.board->popups().size(), 1);
    // Ten ticks more than the sixty: the test proves that the popup is gone by then, not the exact
    // tick it goes.
    for (int32_t i = 0; i < 70; ++i) {
        bed.tick();
    }
    EXPECT_EQ(bed.board->popups().size(), 0);
}

TEST(Score, StatisticsText)
{
    BoardBed bed;
    bed.start(TestLevel().put(0, 7, 7, 0).weights(1, 0, 0, 0, 0).rules(kGoalCubeCount, 9, 0, 60), kModeProgress);
    bed.score().playerScore[0] = 15;
    bed.score().cubesRemoved[0] = 3;
    // The text shows the time used, not the time left: 60 - 50 = 10.
    bed.score().remainingSeconds = 50;
    std::u16string text(bed.board->getLevelStatistics()->view());
    // The whole markup is compared, so a change in the order of the rows or in a tag fails here
    // too. The money and bonus rows read 0 because the level was not ended and nothing was paid.
    EXPECT_EQ(text,
        u"<FONT FACE=%FONT_MENU%>LEVEL COMPLETE<BR><FONT FACE=DEFAULT>"
        u"<ALIGN ALIGN=JUSTIFY>SCORE<ALIGN ALIGN=RIGHT>15<BR>"
        u"<ALIGN ALIGN=JUSTIFY>CUBES<ALIGN ALIGN=RIGHT>3<BR>"
        u"<ALIGN ALIGN=JUSTIFY>TIME<ALIGN ALIGN=RIGHT>10<BR>"
        u"<ALIGN ALIGN=JUSTIFY>MONEY<ALIGN ALIGN=RIGHT>0<BR>"
        u"<ALIGN ALIGN=JUSTIFY>SCORE_BONUS<ALIGN ALIGN=RIGHT>0<BR>"
        u"<ALIGN ALIGN=JUSTIFY>BONUS_TOTAL<ALIGN ALIGN=RIGHT>0<BR>");
}

}  // namespace
