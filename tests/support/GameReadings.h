#pragma once
// What the scripted walk and the flow tests read off the game beside its
// screens: the saved game of a mode, the money record and the launcher the
// computer player would choose.
#include <cstdint>
#include <vector>

#include "basalt/src/win/microedition/rms/DRecordStore.h"
#include "src/Menu/records/Profiles.h"
#include "src/varno/Score.h"
#include "src/varno/Board.h"

namespace gamewalk {

// The first record of a store of the current player, empty without one.
inline std::vector<uint8_t> playerRecord(const DRef<DString>& storeName)
{
    try {
        DRef<DRecordStore> store = DRecordStore::openRecordStore(Profiles::recordName(storeName), false);
        if (store->getNumRecords() == 0) {
            return {};
        }
        DRef<DbyteArray> data = store->getRecord(1);
        return std::vector<uint8_t>(data->bytes(), data->bytes() + data->size());
    } catch (DExceptionBase&) {
        return {};
    }
}

// The saved game of a mode for the current player, empty without one.
inline std::vector<uint8_t> savedGame(int32_t mode)
{
    return playerRecord(savedGameName(mode));
}

// The current player's money record (upgrade levels and money), empty without one.
inline std::vector<uint8_t> moneyRecord()
{
    return playerRecord(moneyStoreName());
}

// The launcher the computer player would choose for the side to move.
inline int32_t bestLauncher(CBoard& board)
{
    int64_t best = -1;
    int32_t bestK = 0;
    for (int32_t k = 0; k < 16; ++k) {
        BoardRules copy = board.rules;
        copy.simulateLaunch(k, board.rules.launcherCube);
        const int64_t s = copy.moved ? copy.score.addChainPoints(false) : -1;
        if (s > best) {
            best = s;
            bestK = k;
        }
    }
    return bestK;
}

}  // namespace gamewalk
