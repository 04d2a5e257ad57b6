// fuzz-libs: varno
// The saved-game reader on arbitrary bytes (the first byte picks the mode);
// a record it accepts is restored onto a playing board, which then plays on.
#include "../support/BoardFixtures.h"

#include "platform/Debug.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (platform::swapDebugSink([](std::u16string_view) {}), true);
    (void)quiet;
    if (size < 1) {
        return 0;
    }
    int32_t mode = data[0] % 6;
    SavedGameData saved;
    if (!levelfile::parseSavedGame(data + 1, size - 1, mode, saved)) {
        return 0;
    }
    testsupport::BoardBed bed;
    testsupport::TestLevel level;
    level.put(0, 7, 7, 0).put(0, 6, 7, 1).weights(1, 1, 1, 1, 1);
    bed.start(level, mode);
    bed.rules().launcherCube = 0;
    bed.rules().launch();  // restored over a move in flight
    bed.rules().restore(saved);
    BoardKeys& keys = bed.host.keyState;
    for (int32_t i = 0; i < 300; ++i) {
        keys.clearFlags();
        keys.anyKey = true;
        keys.fire = i % 3 == 0;
        keys.right = i % 7 == 0;
        bed.host.now += 150;
        bed.board->update();
    }
    return 0;
}
