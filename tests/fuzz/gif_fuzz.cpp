// fuzz-libs: basalt_gfx
// GIF data through both first-frame decoders and through every frame of the
// frame loader: broken data must end the frames or raise, never read or
// write outside its buffers or leak.
#include "basalt/src/razterizer/microedition/lcdui/DGifLoader.h"
#include "basalt/src/razterizer/microedition/lcdui/DImageRaz.h"
#include "basalt/src/razterizer/microedition/lcdui/GifStream.h"
#include "basalt/src/razterizer/microedition/lcdui/ImageCodec.h"
#include "platform/Debug.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        platform::swapDebugSink([](std::u16string_view) {});
        codec::decodeSettings().maxPixels = size_t(1) << 18;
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
    try {
        auto file = std::make_unique<codec::GifStream>();
        if (file->open(data, size)) {
            DRef<DGifLoader> loader(new DGifLoader(std::move(file), false));
            // Every frame costs a full screen image, so a cap keeps inputs
            // with thousands of tiny frames fast.
            for (int i = 0; i < 64 && loader->nextFrame(); ++i) {}
        }
    } catch (DExceptionBase&) {
    }
    return 0;
}
