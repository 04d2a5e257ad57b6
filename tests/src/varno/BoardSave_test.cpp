// The saved game and the money record round trip through a scratch registry.
#include "src/varno/Board.h"

#include "support/BoardFixtures.h"
#include "support/TempRegistry.h"
#include "support/Values.h"

#include "basalt/src/win/lang/EngineHooks.h"
#include "basalt/src/win/microedition/rms/DRecordStore.h"
#include "basalt/src/win/microedition/rms/RecordIO.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

namespace {

using testsupport::BoardBed;
using testsupport::TestLevel;

class BoardSave : public ::testing::Test {
protected:
    testsupport::TempRegistry registry;

    BoardSave() { engineHooks().applicationName = u"Varno"; }
    ~BoardSave() override { engineHooks().applicationName.clear(); }

    static TestLevel level()
    {
        TestLevel l;
        l.put(0, 6, 7, 0).put(0, 7, 7, 0).put(0, 5, 3, 13).put(0, 2, 2, 24).put(1, 5, 3, 4).put(0, 7, 0, 45);
        return l.weights(3, 1, 1, 1, 1).rules(kGoalCubeCount, 40, 0, 90);
    }

    static void expectSameGame(BoardBed& a, BoardBed& b)
    {
        for (int32_t i = 0; i < 192; ++i) {
            ASSERT_EQ(a.rules().cells[i].type, b.rules().cells[i].type) << i;
        }
        EXPECT_EQ(a.rules().currentLauncher, b.rules().currentLauncher);
        EXPECT_EQ(a.rules().launcherCube, b.rules().launcherCube);
        EXPECT_EQ(a.rules().scene, b.rules().scene);
        for (int32_t s = 0; s < 3; ++s) {
            EXPECT_EQ(a.score().preview[s].type, b.score().preview[s].type);
        }
        EXPECT_EQ(a.score().playerScore[0], b.score().playerScore[0]);
        EXPECT_EQ(a.score().cubesRemoved[0], b.score().cubesRemoved[0]);
        EXPECT_EQ(a.score().moneyCubes[0], b.score().moneyCubes[0]);
        EXPECT_EQ(a.score().remainingSeconds, b.score().remainingSeconds);
        EXPECT_EQ(a.score().money, b.score().money);
        EXPECT_EQ(a.score().upgrades[1], b.score().upgrades[1]);
        EXPECT_EQ(a.score().timeLimit, b.score().timeLimit);
    }
};

TEST_F(BoardSave, RoundTripRestoresTheBoardTheRulesAndTheMoney)
{
    BoardBed played;
    played.host.level = 17;
    played.score().upgrades[1] = 2;
    played.score().money = 55;
    played.start(level(), kModeProgress, 3);
    played.shoot(0, 0);  // a chain, then the board saves itself with the turn
    played.score().remainingSeconds = 61;
    played.board->save();
    ASSERT_EQ(played.score().playerScore[0], 15);

    BoardBed restored;
    ASSERT_TRUE(restored.board->load(0));
    EXPECT_EQ(restored.host.level, 17);
    expectSameGame(played, restored);
    EXPECT_EQ(restored.score().timeLimit, 99);  // from the level and the upgrade, not the record
    EXPECT_EQ(restored.rules().state, BoardRules::kIdle);
    ASSERT_TRUE(restored.board->decorations());
    EXPECT_EQ(restored.board->decorations()->size(), 10);
}

// Keyed on the numbers the players' files hold: a mode's saved game goes to
// the store of its number and holds the number as its mode's level value.
TEST_F(BoardSave, EachModeNumberSavesInItsOwnStoreAndHoldsItsNumber)
{
    const std::pair<int32_t, const char16_t*> stores[] = {
        {0, u"tester\\gsvPROGRESS_GAME"},
        {1, u"tester\\gsvCLASSIC_GAME"},
        {2, u"tester\\gsvARCADE_GAME"},
        {3, u"tester\\gsvPUZZLE_GAME"},
        {4, u"tester\\gsvANLIM_GAME"},
        {5, u"tester\\gsvHOTSEAT_GAME"},
    };
    // The mode is the last level value, after the level, the cells, the
    // launcher and its cube and the other level values, each 4 bytes.
    constexpr int32_t kModeAt = (1 + 192 + 2 + 9) * 4;
    for (const auto& [number, store] : stores) {
        SCOPED_TRACE(number);
        BoardBed bed;
        bed.start(level(), number);
        bed.board->save();
        DRef<DbyteArray> record = recordio::readFirstRecord(DString::fromLiteral(store));
        ASSERT_TRUE(record);
        ASSERT_EQ(record->size(), SavedGameData::kRecordSize);
        const auto* b = reinterpret_cast<const uint8_t*>(record->data()) + kModeAt;
        EXPECT_EQ(int32_t(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]), number);
    }
}

TEST_F(BoardSave, RestoreIntoABoardLeftMidMoveClearsWhatWasInFlight)
{
    BoardBed played;
    played.start(level(), kModeClassic);
    played.board->save();

    BoardBed busy;
    busy.start(TestLevel().put(0, 3, 7, 0).put(0, 7, 7, 1).weights(1, 0, 0, 0, 0).rules(kGoalCubeCount, 10));
    busy.rules().launcherCube = 0;
    busy.rules().launch();
    busy.tick();
    ASSERT_EQ(busy.rules().state, BoardRules::kFlight);
    ASSERT_TRUE(busy.board->load(1));
    EXPECT_EQ(busy.rules().state, BoardRules::kIdle);
    EXPECT_FALSE(busy.rules().launchersHidden);
    for (const BoardCell& cell : busy.rules().cells) {
        EXPECT_EQ(cell.motion, BoardCell::kRest);
        EXPECT_EQ(cell.alpha, -1);
    }
    expectSameGame(played, busy);
    EXPECT_FALSE(busy.board->decorations());  // scene 1

    // The restored board plays on: a chain of three in column 7.
    busy.shoot(0, 0);
    EXPECT_EQ(busy.type(0, 7, 7), -1);
    EXPECT_EQ(busy.score().playerScore[0], 15);
}

TEST_F(BoardSave, MissingOrDamagedRecordsCountAsNoSavedGame)
{
    BoardBed bed;
    bed.start(level(), kModeArcade);
    BoardRules before = bed.rules();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(bed.board->load(2));  // no store at all
    EXPECT_FALSE(bed.board->load(kGameModes));  // no such mode, whose name would be another mode's

    DRef<DRecordStore> store = DRecordStore::openRecordStore(bed.host.recordName(savedGameName(2)), true);
    EXPECT_FALSE(bed.board->load(2));  // a store without records
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    DRef<DbyteArray> junk = testsupport::byteArray(std::string(896, '\x7f'));
    store->addRecord(junk, 0, junk->size());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(bed.board->load(2));
    // Damaged bytes are named, once for the attempt, and kept below their store.
    const std::string name = bed.host.recordName(savedGameName(2))->toPlatformText();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        "record store \"" + name
            + "\" holds a damaged saved game; it counts as none, and the record as stored is "
              "kept in \""
            + name + "\\damaged-1\"\n");
    for (int32_t i = 0; i < 192; ++i) {
        EXPECT_EQ(bed.rules().cells[i].type, before.cells[i].type);
    }
}

// A store that cannot be opened at all (a folder in the registry's place)
// is said once by the save that stores nothing; reading it back adds no
// line of a saved game that does not read.
TEST_F(BoardSave, AStoreThatCannotBeOpenedIsSaidOnlyByItsOpen)
{
    std::filesystem::create_directory(registry.databaseFile());
    BoardBed bed;
    bed.start(level(), kModeArcade);
    testing::internal::CaptureStderr();
    bed.board->save();
    EXPECT_FALSE(bed.board->load(2));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        "record store \"" + bed.host.recordName(savedGameName(2))->toPlatformText() + "\" not saved: is a folder ("
            + registry.databaseFile() + ")\n");
}

TEST_F(BoardSave, DuelWithTheComputerToMoveRestoresIntoItsThinking)
{
    BoardBed played;
    TestLevel duel;
    duel.put(0, 7, 7, 6).put(0, 6, 7, 1).put(0, 3, 3, 7).weights(1, 0, 0, 0, 0).rules(kGoalDuel, 0, 0, 20);
    played.start(duel, kModeClassic);
    played.score().fearValue = 0;
    played.shoot(8, 2);
    ASSERT_EQ(played.rules().currentPlayer, 1);

    BoardBed restored;
    ASSERT_TRUE(restored.board->load(1));
    // The turn is the computer's again, or skipped back to the player.
    if (restored.score().fear) {
        EXPECT_EQ(restored.rules().currentPlayer, 0);
    } else {
        EXPECT_EQ(restored.rules().currentPlayer, 1);
        EXPECT_EQ(restored.rules().state, BoardRules::kThinking);
    }
    EXPECT_EQ(restored.score().remainingSeconds, 20);
}

TEST_F(BoardSave, AWonLevelRestoresWithTheSheetItShowedWhenWon)
{
    struct Case {
        const char* what;
        TestLevel level;
    } cases[] = {
        {"the board cleared at the end of the move", TestLevel().put(0, 6, 7, 12).put(0, 7, 7, 0).rules(4)},
        // The second cube of the chain decides the level and saves the board;
        // the third and the chain's points are counted after that.
        {"the goal met in the middle of a chain",
            TestLevel().put(0, 6, 7, 12).put(0, 7, 7, 0).put(0, 0, 0, 24).rules(kGoalCubeCount, 2, 0, 90)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoardBed won;
        won.start(c.level.weights(1, 0, 0, 0, 0), kModeProgress);
        won.score().money = 20;
        won.shoot(0, 0);
        ASSERT_EQ(won.score().result, kResultCompleted);
        const std::u16string sheet(won.board->getLevelStatistics()->view());
        ASSERT_GT(won.score().moneyEarned, 0);
        ASSERT_EQ(won.score().money, 20 + won.score().moneyEarned);

        BoardBed restored;
        ASSERT_TRUE(restored.board->load(0));
        EXPECT_EQ(restored.score().result, kResultCompleted);
        EXPECT_EQ(std::u16string(restored.board->getLevelStatistics()->view()), sheet);
        EXPECT_EQ(restored.score().moneyEarned, won.score().moneyEarned);
        EXPECT_EQ(restored.score().money, won.score().money) << "the reward is in the purse once";
    }
}

TEST_F(BoardSave, UntimedGameWhoseLauncherCubeFitsNowhereEndsOnRestore)
{
    // Saved during a move: the cube in flight is back in the launcher, and
    // every launcher's first track cell is taken by a blocker.
    BoardBed played;
    played.start(TestLevel().put(0, 7, 7, 0).weights(1, 0, 0, 0, 0).rules(kGoalEndless), kModeClassic);
    for (int32_t k = 0; k < 8; ++k) {
        played.rules().cells[k].type = 24;
        played.rules().cells[k * 8].type = 24;
    }
    played.rules().launcherCube = 0;
    played.rules().selectLauncher(0);
    played.board->save();

    BoardBed restored;
    ASSERT_TRUE(restored.board->load(1));
    EXPECT_EQ(restored.score().result, kResultFailed);
    EXPECT_EQ(restored.score().endReason, kEndNoLaunch);
    // The next key after the input lock hands the result to the game.
    restored.host.now += 1000;
    restored.host.keyState.fire = true;
    restored.tick();
    EXPECT_EQ(restored.host.levelEnds, std::vector<int32_t> {1});
}

}  // namespace
