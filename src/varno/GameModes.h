#pragma once
// The game modes, one row each holding every fact the board and the game
// ask of a mode. A mode's number is stored (level value Score::kMode, the
// suffix of its saved game, its byte of the player's record), so a row keeps
// its place. A new mode is its enumerator (the next number, pinned below), a
// new last row, its levels and texts in the game's data (tools/gamedata),
// and whatever rule sets it apart, beside the rule it changes (the README's
// "Adding a mode" lists the steps); everything sized or looped by the modes
// takes the count from here.
#include "src/scores/ScoreProtocol.h"

#include <cstdint>
#include <iterator>
#include <string_view>

enum GameMode : int32_t {
    kModeProgress = 0,
    kModeClassic = 1,
    kModeArcade = 2,
    kModePuzzle = 3,
    kModeUnlimited = 4,
    kModeHotSeat = 5,
};

// The numbers reach the players' files, so each is pinned: moving one fails
// the build, and a new mode takes the next number.
static_assert(kModeProgress == 0, "kModeProgress is stored as 0 in the players' files: it keeps that number");
static_assert(kModeClassic == 1, "kModeClassic is stored as 1 in the players' files: it keeps that number");
static_assert(kModeArcade == 2, "kModeArcade is stored as 2 in the players' files: it keeps that number");
static_assert(kModePuzzle == 3, "kModePuzzle is stored as 3 in the players' files: it keeps that number");
static_assert(kModeUnlimited == 4, "kModeUnlimited is stored as 4 in the players' files: it keeps that number");
static_assert(kModeHotSeat == 5, "kModeHotSeat is stored as 5 in the players' files: it keeps that number");

// How choosing a mode starts it.
enum class ModeStart : int32_t {
    // A new board and the first level, which starts from the map.
    kMap,
    // The first level, or the level choice once a later level is reached.
    kFirstLevel,
    // The level choice.
    kLevelList,
    // A random level of the mode.
    kRandomLevel,
};

struct GameModeRow {
    GameMode mode;
    // Its name in the texts, the text of its menu row.
    const char16_t* name;
    // The text-table entry of its level count.
    const char16_t* levelCountKey;
    // The suffix of the player's store that holds its saved game.
    const char16_t* savedGame;
    // Its icon beside the score on the board, an animation of the game's set.
    int32_t icon;
    ModeStart start;
    // The level reached that every start of the game opens (0: none beyond
    // the first level), and a new player's.
    int32_t openLevel;
    // The code of the command that starts it, a game command
    // (src/Menu/game/ActionCodes.h): 65907 to 65912 for the six first modes;
    // a mode added later takes the next free code from ACTION_ADDED_MODES
    // (65932) on.
    int32_t command;
    // Offered by the mode choice, which the command then closes; the others
    // have a menu row of their own, which stays.
    bool inModeChoice;
    // A ranked mode's score tables: the local table's store suffix, the
    // online table (one the score server keeps, src/scores/ScoreProtocol.h)
    // and the title of its score screens; null (the online table: empty) for
    // a mode without. A ranked mode keeps each level's best score, and
    // finishing its last level shows the end of the game.
    const char16_t* localTable;
    // A view, not a pointer: under -fsanitize=null GCC no longer takes the
    // address of a named object for non-null when it compiles, so the rules
    // below could not test a pointer into the protocol's names.
    std::u16string_view onlineTable;
    const char16_t* tableTitle;
};

namespace gamemodes {

// The level reached that opens every level of the hot seat, whose data holds
// six (COUNT_LEVELS_HOTSEAT): two players choose any of them.
inline constexpr int32_t kAllHotSeatLevels = 5;

inline constexpr GameModeRow kRows[] = {
    {.mode = kModeProgress,
        .name = u"PROGRESS_GAME",
        .levelCountKey = u"COUNT_LEVELS_PROGRESS",
        .savedGame = u"gsvPROGRESS_GAME",
        .icon = 116,
        .start = ModeStart::kMap,
        .openLevel = 0,
        .command = 65908,
        .inModeChoice = true,
        .localTable = nullptr,
        .onlineTable = {},
        .tableTitle = nullptr},
    {.mode = kModeClassic,
        .name = u"CLASSIC_GAME",
        .levelCountKey = u"COUNT_LEVELS_CLASSIC",
        .savedGame = u"gsvCLASSIC_GAME",
        .icon = 111,
        .start = ModeStart::kFirstLevel,
        .openLevel = 0,
        .command = 65907,
        .inModeChoice = true,
        .localTable = u"hsClassic",
        .onlineTable = scoreprotocol::kClassicTableUtf16View,
        .tableTitle = u"HISCORE_TITLE_CLASSIC"},
    {.mode = kModeArcade,
        .name = u"ARCADE_GAME",
        .levelCountKey = u"COUNT_LEVELS_ARCADE",
        .savedGame = u"gsvARCADE_GAME",
        .icon = 112,
        .start = ModeStart::kFirstLevel,
        .openLevel = 0,
        .command = 65909,
        .inModeChoice = true,
        .localTable = u"hsArcade",
        .onlineTable = scoreprotocol::kArcadeTableUtf16View,
        .tableTitle = u"HISCORE_TITLE_ARCADE"},
    {.mode = kModePuzzle,
        .name = u"PUZZLE_GAME",
        .levelCountKey = u"COUNT_LEVELS_PUZZLE",
        .savedGame = u"gsvPUZZLE_GAME",
        .icon = 114,
        .start = ModeStart::kFirstLevel,
        .openLevel = 0,
        .command = 65910,
        .inModeChoice = true,
        .localTable = u"hsPuzzle",
        .onlineTable = scoreprotocol::kPuzzleTableUtf16View,
        .tableTitle = u"HISCORE_TITLE_PUZZLE"},
    {.mode = kModeUnlimited,
        .name = u"ANLIM_GAME",
        .levelCountKey = u"COUNT_LEVELS_ANLIM",
        .savedGame = u"gsvANLIM_GAME",
        .icon = 113,
        .start = ModeStart::kRandomLevel,
        .openLevel = 0,
        .command = 65911,
        .inModeChoice = true,
        .localTable = nullptr,
        .onlineTable = {},
        .tableTitle = nullptr},
    {.mode = kModeHotSeat,
        .name = u"HOTSEAT_GAME",
        .levelCountKey = u"COUNT_LEVELS_HOTSEAT",
        .savedGame = u"gsvHOTSEAT_GAME",
        .icon = 115,
        .start = ModeStart::kLevelList,
        .openLevel = kAllHotSeatLevels,
        .command = 65912,
        .inModeChoice = false,
        .localTable = nullptr,
        .onlineTable = {},
        .tableTitle = nullptr},
};

}  // namespace gamemodes

inline constexpr int32_t kGameModes = int32_t(std::size(gamemodes::kRows));

namespace gamemodes {

constexpr bool known(int32_t mode)
{
    return mode >= 0 && mode < kGameModes;
}

// The row of a known mode.
constexpr const GameModeRow& row(int32_t mode)
{
    return kRows[mode];
}

constexpr bool ranked(int32_t mode)
{
    return known(mode) && row(mode).localTable != nullptr;
}

// The ranked modes' score tables, numbered in mode order.
inline constexpr int32_t kScoreTables = [] {
    int32_t n = 0;
    for (const GameModeRow& r : kRows) {
        n += r.localTable != nullptr ? 1 : 0;
    }
    return n;
}();

// The score table of a ranked mode; -1 for another.
constexpr int32_t scoreTable(int32_t mode)
{
    if (!ranked(mode)) {
        return -1;
    }
    int32_t table = 0;
    for (int32_t m = 0; m < mode; ++m) {
        table += ranked(m) ? 1 : 0;
    }
    return table;
}

// The mode of a score table, 0 .. kScoreTables - 1.
constexpr GameMode modeOfScoreTable(int32_t table)
{
    for (const GameModeRow& r : kRows) {
        if (scoreTable(r.mode) == table) {
            return r.mode;
        }
    }
    return kModeProgress;
}

// The mode a command code starts; -1 for a code no mode's.
constexpr int32_t modeOfCommand(int32_t code)
{
    for (const GameModeRow& r : kRows) {
        if (r.command == code) {
            return r.mode;
        }
    }
    return -1;
}

// A field's text, empty for none.
constexpr std::u16string_view textOf(const char16_t* text)
{
    return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}
constexpr std::u16string_view textOf(std::u16string_view text)
{
    return text;
}

// The table's rules, each checked on its own so that a broken one is named.

constexpr bool rowsStandAtTheirNumbers()
{
    for (int32_t m = 0; m < kGameModes; ++m) {
        if (kRows[m].mode != m) {
            return false;
        }
    }
    return true;
}

// No two rows share a text of the field; where not every row needs one, a
// row without (null or empty) shares none.
template <class Text>
constexpr bool textsOfTheirOwn(Text GameModeRow::*field, bool everyRow = true)
{
    for (int32_t m = 0; m < kGameModes; ++m) {
        const std::u16string_view a = textOf(kRows[m].*field);
        if (a.empty() && everyRow) {
            return false;
        }
        for (int32_t other = 0; other < m; ++other) {
            const std::u16string_view b = textOf(kRows[other].*field);
            if (!a.empty() && a == b) {
                return false;
            }
        }
    }
    return true;
}

constexpr bool commandsOfTheirOwn()
{
    for (const GameModeRow& r : kRows) {
        if (modeOfCommand(r.command) != r.mode) {
            return false;
        }
    }
    return true;
}

constexpr bool scoreTablesWhole()
{
    for (const GameModeRow& r : kRows) {
        if ((r.localTable == nullptr) != r.onlineTable.empty()
            || (r.localTable == nullptr) != (r.tableTitle == nullptr)) {
            return false;
        }
    }
    return true;
}

static_assert(rowsStandAtTheirNumbers(), "each mode's row stands at its number: the rows keep their places");
static_assert(textsOfTheirOwn(&GameModeRow::name), "each mode has a name of its own");
static_assert(textsOfTheirOwn(&GameModeRow::levelCountKey), "each mode reads its level count from a key of its own");
static_assert(textsOfTheirOwn(&GameModeRow::savedGame), "each mode keeps its saved game in a store of its own");
static_assert(
    textsOfTheirOwn(&GameModeRow::localTable, false), "each ranked mode keeps its scores in a store of its own");
static_assert(textsOfTheirOwn(&GameModeRow::onlineTable, false), "each ranked mode has an online table of its own");
static_assert(commandsOfTheirOwn(), "each mode is started by a command of its own");
static_assert(scoreTablesWhole(), "a ranked mode names its local table, online table and title; another mode none");

}  // namespace gamemodes
