// fuzz-libs: game_records
// An online score table's answer body in pieces the fuzzer chooses, ended
// with a clean close or not: at most 50 rows, every name bounded by the
// longest line kept and free of control characters.
#include "src/Menu/records/ScoreRows.h"

#include "platform/Debug.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (platform::swapDebugSink([](std::u16string_view) {}), true);
    (void)quiet;
    if (size < 1) {
        return 0;
    }
    const bool cleanClose = data[0] & 1;
    ScoreRowReader reader;
    // Each piece: a length byte, then up to that many bytes.
    for (size_t at = 1; at < size;) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        reader.feed(data + at + 1, length);
        at += 1 + length;
    }
    if (cleanClose) {
        reader.finish();
    }
    if (reader.rows().size() > size_t(ScoreRowReader::kMaxRows)) {
        std::abort();
    }
    for (const ScoreRow& row : reader.rows()) {
        if (!row.name || size_t(row.name->length()) > ScoreRowReader::kMaxLine) {
            std::abort();
        }
        for (char16_t c : row.name->view()) {
            if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
                std::abort();
            }
        }
    }
    return 0;
}
