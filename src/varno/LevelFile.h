#pragma once
// The level file and the saved-game record: read whole, checked, and only
// then handed to the board.
#include "basalt/src/common/io/DInputStream.h"
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/common/lang/DString.h"
#include "src/varno/BoardCell.h"
#include "src/varno/LevelCodes.h"
#include "src/varno/Score.h"

#include <cstddef>
#include <cstdint>

// A level file: the cells' cube types, then every level value but the
// mode in stored order (Score::kStoredOrder), each a big-endian int32.
struct LevelData {
    static constexpr int32_t kFileValues = Score::kLevelValues - 1;
    static constexpr int32_t kFileSize = (kBoardCells + kFileValues) * 4;

    int32_t cells[kBoardCells];
    // The level values in the rules' order; the mode (Score::kMode) is the caller's.
    int32_t values[Score::kLevelValues];
};

// A saved game: record 1 of its mode's store, big-endian int32 fields in
// this order (the level values in stored order).
struct SavedGameData {
    static constexpr int32_t kRecordSize = 896;

    int32_t level;
    int32_t cells[kBoardCells];
    int32_t launcher;
    int32_t launcherCube;
    // The rules' level values, in the rules' order.
    int32_t values[Score::kLevelValues];
    int32_t preview[3];
    // Per player: score, bonus cubes, money cubes, cubes removed, target-colour cubes.
    int32_t players[2][5];
    int32_t scorePlayer;
    int32_t remainingSeconds;
    int32_t heroCode;
    int32_t endReason;
    int32_t scene;
    int32_t currentPlayer;
};

namespace levelfile {

// A level from its bytes; a malformed level raises DIOException whose message
// says what is wrong ("402 bytes, expected 804").
LevelData parseLevel(const uint8_t* data, size_t size);
// Reads the stream to its end (at most one byte past a level) and parses it.
LevelData readLevel(const DRef<DInputStream>& in);
// A saved game from its record for the given mode; false when the record is
// malformed or belongs to another mode.
bool parseSavedGame(const uint8_t* data, size_t size, int32_t mode, SavedGameData& out);

// The number of players a level has: two in the hot-seat mode and in turn duels.
inline int32_t playerCount(int32_t mode, int32_t goal)
{
    return mode == kModeHotSeat || goal == kGoalDuel ? 2 : 1;
}
// Whether a cube may sit in a launcher or a preview slot.
bool isLaunchType(int32_t cube);

}  // namespace levelfile
