// fuzz-libs: basalt_gfx
// PNG data through both decoders: broken data must raise, never read or
// write outside its buffers or leak.
#include "basalt/src/razterizer/microedition/lcdui/DImageRaz.h"
#include "basalt/src/razterizer/microedition/lcdui/ImageCodec.h"
#include "platform/Debug.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        platform::swapDebugSink([](std::u16string_view) {});
        codec::decodeSettings().maxPixels = size_t(1) << 20;
#ifdef BASALT_FUZZING
        codec::decodeSettings().ignoreChecksums = true;
#endif
        return true;
    }();
    (void)ready;
    if (size > (1u << 20)) {
        return 0;
    }
    const auto length = static_cast<int32_t>(size);
    try {
        DImageRaz::decodeTrueColour(data, length);
    } catch (DExceptionBase&) {
    }
    try {
        DImageRaz::decodeIndexed(data, length);
    } catch (DExceptionBase&) {
    }
    return 0;
}
