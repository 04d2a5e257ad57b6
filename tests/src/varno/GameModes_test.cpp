// The game modes' table: each mode's facts as the stores, the text tables
// and the board's pictures know them, and the numbering the score tables
// and the mode commands take from it.
#include <gtest/gtest.h>

#include "src/varno/GameModes.h"
#include "src/varno/Score.h"

#include <set>
#include <string>

namespace {

std::u16string text(const DRef<DString>& s)
{
    return std::u16string(s->view());
}

TEST(GameModes, EachRowHoldsItsModesStoredNamesAndPictures)
{
    struct Case {
        GameMode mode;
        const char16_t* savedGame;
        const char16_t* levelCountKey;
        int32_t icon;
        int32_t scoreTable;
        const char16_t* localTable;
        int32_t command;
    } cases[] = {
        {kModeProgress, u"gsvPROGRESS_GAME", u"COUNT_LEVELS_PROGRESS", 116, -1, nullptr, 1},
        {kModeClassic, u"gsvCLASSIC_GAME", u"COUNT_LEVELS_CLASSIC", 111, 0, u"hsClassic", 0},
        {kModeArcade, u"gsvARCADE_GAME", u"COUNT_LEVELS_ARCADE", 112, 1, u"hsArcade", 2},
        {kModePuzzle, u"gsvPUZZLE_GAME", u"COUNT_LEVELS_PUZZLE", 114, 2, u"hsPuzzle", 3},
        {kModeUnlimited, u"gsvANLIM_GAME", u"COUNT_LEVELS_ANLIM", 113, -1, nullptr, 4},
        {kModeHotSeat, u"gsvHOTSEAT_GAME", u"COUNT_LEVELS_HOTSEAT", 115, -1, nullptr, 5},
    };
    ASSERT_EQ(int32_t(std::size(cases)), kGameModes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const GameModeRow& row = gamemodes::row(c.mode);
        EXPECT_EQ(text(savedGameName(c.mode)), c.savedGame);
        EXPECT_EQ(std::u16string(row.levelCountKey), c.levelCountKey);
        EXPECT_EQ(row.icon, c.icon);
        EXPECT_EQ(gamemodes::scoreTable(c.mode), c.scoreTable);
        EXPECT_EQ(row.localTable == nullptr, c.localTable == nullptr);
        if (c.localTable) {
            EXPECT_EQ(std::u16string(row.localTable), c.localTable);
            EXPECT_EQ(gamemodes::modeOfScoreTable(c.scoreTable), c.mode);
        }
        EXPECT_EQ(row.command, c.command);
        EXPECT_EQ(gamemodes::modeOfCommand(c.command), c.mode);
    }
    EXPECT_EQ(gamemodes::kScoreTables, 3);
}

TEST(GameModes, EverySavedGameHasAStoreOfItsOwn)
{
    std::set<std::u16string> names {text(moneyStoreName())};
    for (int32_t mode = 0; mode < kGameModes; ++mode) {
        EXPECT_TRUE(names.insert(text(savedGameName(mode))).second) << mode;
    }
    // A mode outside the table, as a damaged record may hold, is clamped.
    EXPECT_EQ(text(savedGameName(-1)), text(savedGameName(0)));
    EXPECT_EQ(text(savedGameName(kGameModes)), text(savedGameName(kGameModes - 1)));
    EXPECT_FALSE(gamemodes::known(-1));
    EXPECT_FALSE(gamemodes::known(kGameModes));
    EXPECT_FALSE(gamemodes::ranked(kGameModes));
}

}  // namespace
