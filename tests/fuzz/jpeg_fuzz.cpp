// fuzz-libs: basalt_gfx
// JPEG data through the true-colour decoder: broken data must raise or
// decode, never read or write outside its buffers or leak.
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
        return true;
    }();
    (void)ready;
    if (size > (1u << 20)) {
        return 0;
    }
    try {
        DImageRaz::decodeTrueColour(data, static_cast<int32_t>(size));
    } catch (DExceptionBase&) {
    }
    return 0;
}
