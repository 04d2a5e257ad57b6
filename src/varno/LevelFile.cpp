#include "src/varno/LevelFile.h"

#include "src/varno/CubeType.h"
#include "src/varno/VarnoModules.h"

#include "basalt/src/common/lang/DPrimitives.h"

#include <vector>

namespace {

int32_t intAt(const uint8_t* data, size_t index)
{
    const uint8_t* p = data + index * 4;
    return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
}

// Reads the nine level parameters at int index first into values 0..8.
void readParameters(const uint8_t* data, size_t first, int32_t (&values)[10])
{
    static constexpr int32_t kFileOrder[9] = {0, 2, 1, 3, 4, 5, 6, 7, 8};
    for (int32_t i = 0; i < 9; ++i) {
        values[kFileOrder[i]] = intAt(data, first + size_t(i));
    }
}

// Whether the supply could draw a colour family with no colour on the board,
// which would give the launcher no cube.
bool supplyLacksColours(const int32_t (&cells)[192], const int32_t (&values)[10])
{
    bool families = values[0] > 0 || values[1] > 0 || values[4] > 0;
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
const char16_t* checkCellsAndGoal(const int32_t (&cells)[192], const int32_t (&values)[10])
{
    for (int32_t t : cells) {
        if (!cube::isBoardType(t)) {
            return u"a cell holds no valid cube type";
        }
    }
    if (values[6] < kGoalCubeCount || values[6] > kGoalDuel) {
        return u"unknown goal type";
    }
    return nullptr;
}

// A level must also give its supply a colour to draw; a saved game may
// hold a cleared board, whose level then goes on or has ended.
const char16_t* checkLevel(const int32_t (&cells)[192], const int32_t (&values)[10])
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
    return c == -1 || cube::isPlainCube(c) || (c >= cube::kExplosive && c <= 44);
}

LevelData parseLevel(const uint8_t* data, size_t size)
{
    if (size != size_t(LevelData::kFileSize)) {
        throwFormatted<DIOException>(varnomodule::LevelFile, __LINE__, u"%d bytes, expected 804", int32_t(size));
    }
    LevelData level;
    for (size_t i = 0; i < 192; ++i) {
        level.cells[i] = intAt(data, i);
    }
    level.values[9] = 0;
    readParameters(data, 192, level.values);
    if (const char16_t* fault = checkLevel(level.cells, level.values)) {
        throwFormatted<DIOException>(varnomodule::LevelFile, __LINE__, u"%s", fault);
    }
    return level;
}

LevelData readLevel(const DRef<DInputStream>& in)
{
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
    constexpr int32_t kMaxSavedCount = 0x3FFFFFFF;
    if (size != size_t(SavedGameData::kRecordSize)) {
        return false;
    }
    SavedGameData g;
    g.level = intAt(data, 0);
    for (size_t i = 0; i < 192; ++i) {
        g.cells[i] = intAt(data, 1 + i);
    }
    g.launcher = intAt(data, 193);
    g.launcherCube = intAt(data, 194);
    readParameters(data, 195, g.values);
    g.values[9] = intAt(data, 204);
    for (int32_t i = 0; i < 3; ++i) {
        g.preview[i] = intAt(data, 205 + size_t(i));
    }
    for (int32_t p = 0; p < 2; ++p) {
        for (int32_t k = 0; k < 5; ++k) {
            g.players[p][k] = intAt(data, 208 + size_t(p * 5 + k));
        }
    }
    g.scorePlayer = intAt(data, 218);
    g.remainingSeconds = intAt(data, 219);
    g.heroCode = intAt(data, 220);
    g.endReason = intAt(data, 221);
    g.scene = intAt(data, 222);
    g.currentPlayer = intAt(data, 223);

    if (g.values[9] != mode || checkCellsAndGoal(g.cells, g.values) != nullptr) {
        return false;
    }
    int32_t players = playerCount(mode, g.values[6]);
    bool valid = g.launcher >= 0 && g.launcher < 16 && isLaunchType(g.launcherCube) && g.currentPlayer >= 0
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
