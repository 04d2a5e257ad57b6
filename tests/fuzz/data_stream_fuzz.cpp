// fuzz-libs: basalt_runtime
// The data-stream readers on arbitrary bytes: UTF records, UTF-8 characters,
// lines in the three encodings and numbers must answer or raise at the end of
// the data, never read outside it. The first byte picks the readers' order.
#include "basalt/src/common/io/DByteArrayInputStream.h"
#include "basalt/src/common/io/DDataInputStream.h"
#include "basalt/src/common/lang/DExceptionBase.h"
#include "basalt/src/common/lang/DString.h"
#include "platform/Debug.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        platform::swapDebugSink([](std::u16string_view) {});
        return true;
    }();
    (void)quiet;
    if (size < 1 || size > 4096) {
        return 0;
    }
    const uint8_t plan = data[0];
    DRef<DbyteArray> bytes(new DbyteArray(int32_t(size - 1)));
    if (size > 1) {
        std::memcpy(bytes->bytes(), data + 1, size - 1);
    }
    DRef<DDataInputStream> in = newRef<DDataInputStream>(newRef<DByteArrayInputStream>(bytes));
    // Each step reads something; the plan's bits choose what, in turn.
    for (int step = 0; step < 4096; ++step) {
        try {
            switch ((plan >> (step % 4 * 2)) & 3) {
            case 0: in->readUTF(); break;
            case 1: in->readUtf8Char(); break;
            case 2:
                if (!in->readLine(step % 3)) {
                    return 0;
                }
                break;
            default:
                switch (step % 9) {
                case 0: in->readByte(); break;
                case 1: in->readShort(); break;
                case 2: in->readUnsignedShort(); break;
                case 3: in->readInt(); break;
                case 4: in->readShortLE(); break;
                case 5: in->readUnsignedShortLE(); break;
                case 6: in->readIntLE(); break;
                case 7: in->readUnsignedIntLE(); break;
                default: in->readFully(newRef<DbyteArray>(3), 3); break;
                }
                break;
            }
        } catch (DExceptionBase& e) {
            if (!e.is(DExceptionBase::ORDINARY)) {
                __builtin_trap();
            }
            if (in->available() <= 0) {
                return 0;
            }
        }
    }
    return 0;
}
