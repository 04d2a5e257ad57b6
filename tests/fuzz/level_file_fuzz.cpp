// fuzz-libs: varno
// The level-file reader on arbitrary bytes; a level it accepts is started
// and played for a while with keys taken from the same bytes.
#include "../support/BoardFixtures.h"

#include "platform/Debug.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (platform::swapDebugSink([](std::u16string_view) {}), true);
    (void)quiet;
    LevelData level;
    try {
        level = levelfile::parseLevel(data, size);
    } catch (DExceptionBase&) {
        return 0;
    }
    testsupport::BoardBed bed(testsupport::testMetrics(), size);
    bed.board->startLevel(level, int32_t(data[0] % 6), 1 + data[1] % 3, 255);
    BoardKeys& keys = bed.host.keyState;
    for (size_t i = 0; i < 400; ++i) {
        uint8_t b = data[i % size];
        keys.clearFlags();
        keys.anyKey = true;
        keys.fire = b & 1;
        keys.left = b & 2;
        keys.right = b & 4;
        bed.host.now += 150;
        bed.board->update();
    }
    return 0;
}
