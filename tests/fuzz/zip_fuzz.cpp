// fuzz-libs: basalt_runtime
// Zip archives: the directory reader and entry reads over the bytes, by the
// rules the program reads "game.dat" with (CRC checks, the entry limit).
#include "basalt/src/common/io/DZipArchive.h"
#include "basalt/src/common/lang/DString.h"
#include "platform/Debug.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (platform::swapDebugSink([](std::u16string_view) {}), true);
    (void)quiet;
    if (size > (1 << 20)) {
        return 0;
    }
    try {
        DRef<DbyteArray> bytes = newRef<DbyteArray>(static_cast<int32_t>(size));
        if (size > 0) {
            std::memcpy(bytes->bytes(), data, size);
        }
        DRef<DZipArchive> archive = newRef<DZipArchive>();
        archive->open(newRef<DByteArrayInputStream>(bytes), nullptr);
        for (const char* name : {"a.txt", "img/b.png", "empty", "d/e.bin", "x"}) {
            DRef<DString> n = DString::fromNarrow(name);
            const int32_t entrySize = archive->getEntrySize(n);
            if (entrySize < 0) {
                continue;
            }
            try {
                DRef<DInputStream> s = archive->openEntry(n);
                if (s->getDataLength() != entrySize) {
                    std::abort();
                }
            } catch (DExceptionBase&) {
            }
        }
    } catch (DExceptionBase&) {
    }
    return 0;
}
