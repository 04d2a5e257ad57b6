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

// Keyed on the numbers the six first modes have in the players' files: each
// keeps its mode and the names of its stores, and the facts the texts, the
// pictures and the commands know.
TEST(GameModes, EachStoredNumberKeepsItsModeItsStoresAndItsFacts)
{
    struct Case {
        int32_t number;
        GameMode mode;
        const char16_t* savedGame;
        const char16_t* localTable;
        const char16_t* onlineTable;
        const char16_t* levelCountKey;
        int32_t icon;
        int32_t scoreTable;
        int32_t command;
    } cases[] = {
        {0, kModeProgress, u"gsvPROGRESS_GAME", nullptr, nullptr, u"COUNT_LEVELS_PROGRESS", 116, -1, 65908},
        {1, kModeClassic, u"gsvCLASSIC_GAME", u"hsClassic", u"s_Varno_type1", u"COUNT_LEVELS_CLASSIC", 111, 0, 65907},
        {2, kModeArcade, u"gsvARCADE_GAME", u"hsArcade", u"s_Varno_type2", u"COUNT_LEVELS_ARCADE", 112, 1, 65909},
        {3, kModePuzzle, u"gsvPUZZLE_GAME", u"hsPuzzle", u"s_Varno_type3", u"COUNT_LEVELS_PUZZLE", 114, 2, 65910},
        {4, kModeUnlimited, u"gsvANLIM_GAME", nullptr, nullptr, u"COUNT_LEVELS_ANLIM", 113, -1, 65911},
        {5, kModeHotSeat, u"gsvHOTSEAT_GAME", nullptr, nullptr, u"COUNT_LEVELS_HOTSEAT", 115, -1, 65912},
    };
    auto same = [](const char16_t* a, const char16_t* b) {
        return a == nullptr || b == nullptr ? a == b : std::u16string(a) == b;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const GameModeRow& row = gamemodes::row(c.number);
        EXPECT_EQ(row.mode, c.mode);
        EXPECT_EQ(text(savedGameName(c.number)), c.savedGame);
        EXPECT_TRUE(same(row.localTable, c.localTable));
        EXPECT_EQ(row.onlineTable, c.onlineTable == nullptr ? u"" : c.onlineTable);
        EXPECT_EQ(std::u16string(row.levelCountKey), c.levelCountKey);
        EXPECT_EQ(row.icon, c.icon);
        EXPECT_EQ(gamemodes::scoreTable(c.number), c.scoreTable);
        if (c.scoreTable >= 0) {
            EXPECT_EQ(gamemodes::modeOfScoreTable(c.scoreTable), c.number);
        }
        EXPECT_EQ(row.command, c.command);
        EXPECT_EQ(gamemodes::modeOfCommand(c.command), c.number);
    }
    EXPECT_EQ(gamemodes::kScoreTables, 3);
    EXPECT_EQ(gamemodes::modeOfCommand(65913), -1);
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
