/*
 * Turns the raw bytes of a level or a saved game into plain structs, or refuses them. Both paths
 * decode fixed int32 positions with intAt and readValues into a local struct, share
 * checkCellsAndGoal, and hand the struct out once the checks have passed. They refuse in different
 * ways: a bad level raises an exception carrying the fault's text, while a bad saved game gives
 * false and leaves the caller's struct as it was. No state is kept between calls.
 */
#include "src/varno/LevelFile.h"

#include "src/varno/CubeType.h"
#include "src/varno/VarnoModules.h"

#include "basalt/src/common/lang/DPrimitives.h"

#include <vector>

namespace {

using Values = int32_t[Score::kLevelValues];
using Cells = int32_t[kBoardCells];

// Where a saved game's fields start, in int32s.
constexpr size_t kSavedLevel = 0;
// Each offset is the one before plus the width of its field, so a new field moves those that
// follow. The assertion below ties the sum to kRecordSize but can't notice two fields of equal
// width changing places. Score::save writes the stretch from the level values to the end reason in
// this same order.
constexpr size_t kSavedCells = kSavedLevel + 1;
constexpr size_t kSavedLauncher = kSavedCells + kBoardCells;
constexpr size_t kSavedLauncherCube = kSavedLauncher + 1;
constexpr size_t kSavedValues = kSavedLauncherCube + 1;
constexpr size_t kSavedPreview = kSavedValues + Score::kLevelValues;
constexpr size_t kSavedPlayers = kSavedPreview + 3;
constexpr size_t kSavedScorePlayer = kSavedPlayers + 2 * 5;
constexpr size_t kSavedRemainingSeconds = kSavedScorePlayer + 1;
constexpr size_t kSavedHeroCode = kSavedRemainingSeconds + 1;
constexpr size_t kSavedEndReason = kSavedHeroCode + 1;
constexpr size_t kSavedScene = kSavedEndReason + 1;
constexpr size_t kSavedCurrentPlayer = kSavedScene + 1;
static_assert((kSavedCurrentPlayer + 1) * 4 == size_t(SavedGameData::kRecordSize));

int32_t intAt(const uint8_t* data, size_t index)
{
    const uint8_t* p = data + index * 4;
    // The bytes are widened to uint32_t before the shift, as a top byte of 0x80 or more moved up
    // 24 places would not fit an int. FF FF FF FF comes out as -1, the empty cell.
    return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
}

// Reads count level values, stored in stored order from int index first.
void readValues(const uint8_t* data, size_t first, int32_t count, Values& values)
{
    // A count one short of kLevelValues leaves out the last entry of the stored order. parseLevel
    // relies on this, as a level file holds no mode.
    for (int32_t i = 0; i < count; ++i) {
        values[Score::kStoredOrder[i]] = intAt(data, first + size_t(i));
    }
}

// Whether the supply could draw a colour family with no colour on the board,
// which would give the launcher no cube.
bool supplyLacksColours(const Cells& cells, const Values& values)
{
    bool families
        = values[Score::kPlainWeight] > 0 || values[Score::kLiftWeight] > 0 || values[Score::kRecolourWeight] > 0;
    if (!families) {
        return false;
    }
    for (int32_t t : cells) {
        if (t != -1 && t != cube::kBlocker) {
            return false;
        }
    }
    return true;
}

// Cell types and goal type, shared by level files and saved games; the
// message of the first fault, or null.
const char16_t* checkCellsAndGoal(const Cells& cells, const Values& values)
{
    for (int32_t t : cells) {
        if (!cube::isBoardType(t)) {
            return u"a cell holds no valid cube type";
        }
    }
    // The goal types run without gaps, so two comparisons cover them; a type added after kGoalDuel
    // needs this bound moved.
    if (values[Score::kGoal] < kGoalCubeCount || values[Score::kGoal] > kGoalDuel) {
        return u"unknown goal type";
    }
    return nullptr;
}

// A level must also give its supply a colour to draw; a saved game may
// hold a cleared board, whose level then goes on or has ended.
const char16_t* checkLevel(const Cells& cells, const Values& values)
{
    if (const char16_t* fault = checkCellsAndGoal(cells, values)) {
        return fault;
    }
    if (supplyLacksColours(cells, values)) {
        return u"the supply draws colours but no coloured cube is on the board";
    }
    return nullptr;
}

}  // namespace

namespace levelfile {

bool isLaunchType(int32_t c)
{
    // An empty slot is valid, since a draw with no colour listed gives -1 (Score::randomColourOf).
    // The range runs from the explosive up to, but not including, the first two-colour cube.
    return c == -1 || cube::isPlainCube(c) || (c >= cube::kExplosive && c < cube::kTwoColourBase);
}

LevelData parseLevel(const uint8_t* data, size_t size)
{
    if (size != size_t(LevelData::kFileSize)) {
        throwFormatted<DIOException>(
            varnomodule::LevelFile, __LINE__, u"%d bytes, expected %d", int32_t(size), LevelData::kFileSize);
    }
    LevelData level;
    for (size_t i = 0; i < kBoardCells; ++i) {
        level.cells[i] = intAt(data, i);
    }
    // readValues doesn't reach this entry, so without the 0 it would stay uninitialised.
    level.values[Score::kMode] = 0;
    readValues(data, kBoardCells, LevelData::kFileValues, level.values);
    if (const char16_t* fault = checkLevel(level.cells, level.values)) {
        throwFormatted<DIOException>(varnomodule::LevelFile, __LINE__, u"%s", fault);
    }
    return level;
}

LevelData readLevel(const DRef<DInputStream>& in)
{
    // The spare byte makes an overlong stream show: it yields kFileSize + 1 bytes and fails the
    // size check in parseLevel, where an exact buffer would cut it off unnoticed. One read may
    // bring less than asked for, hence the loop.
    std::vector<uint8_t> bytes(size_t(LevelData::kFileSize) + 1);
    size_t got = 0;
    while (got < bytes.size()) {
        int32_t n = in->read(bytes.data() + got, int32_t(bytes.size() - got));
        if (n <= 0) {
            break;
        }
        got += size_t(n);
    }
    return parseLevel(bytes.data(), got);
}

bool parseSavedGame(const uint8_t* data, size_t size, int32_t mode, SavedGameData& out)
{
    // Half the int range, 1073741823, so a count taken from a record has as much room again before
    // it could overflow.
    constexpr int32_t kMaxSavedCount = 0x3FFFFFFF;
    if (size != size_t(SavedGameData::kRecordSize)) {
        return false;
    }
    SavedGameData g;
    g.level = intAt(data, kSavedLevel);
    for (size_t i = 0; i < kBoardCells; ++i) {
        g.cells[i] = intAt(data, kSavedCells + i);
    }
    g.launcher = intAt(data, kSavedLauncher);
    g.launcherCube = intAt(data, kSavedLauncherCube);
    readValues(data, kSavedValues, Score::kLevelValues, g.values);
    for (int32_t i = 0; i < 3; ++i) {
        g.preview[i] = intAt(data, kSavedPreview + size_t(i));
    }
    for (int32_t p = 0; p < 2; ++p) {
        for (int32_t k = 0; k < 5; ++k) {
            g.players[p][k] = intAt(data, kSavedPlayers + size_t(p * 5 + k));
        }
    }
    g.scorePlayer = intAt(data, kSavedScorePlayer);
    g.remainingSeconds = intAt(data, kSavedRemainingSeconds);
    g.heroCode = intAt(data, kSavedHeroCode);
    g.endReason = intAt(data, kSavedEndReason);
    g.scene = intAt(data, kSavedScene);
    g.currentPlayer = intAt(data, kSavedCurrentPlayer);

    // Mode and goal are settled first because playerCount derives the limit for both player
    // indices from them: with one player, an index of 1 is refused.
    if (g.values[Score::kMode] != mode || checkCellsAndGoal(g.cells, g.values) != nullptr) {
        return false;
    }
    int32_t players = playerCount(mode, g.values[Score::kGoal]);
    bool valid = g.launcher >= 0 && g.launcher < kLaunchers && isLaunchType(g.launcherCube) && g.currentPlayer >= 0
        && g.currentPlayer < players && g.scorePlayer >= 0 && g.scorePlayer < players && g.endReason >= kEndNone
        && g.endReason <= kEndScoreTarget && g.scene >= 0 && g.scene <= 3;
    for (int32_t t : g.preview) {
        valid = valid && isLaunchType(t);
    }
    // Scores and cube counts only grow from 0 during play; a negative or
    // near-overflow count marks a damaged record.
    for (const auto& counters : g.players) {
        for (int32_t v : counters) {
            valid = valid && v >= 0 && v <= kMaxSavedCount;
        }
    }
    if (!valid) {
        return false;
    }
    out = g;
    return true;
}

}  // namespace levelfile
