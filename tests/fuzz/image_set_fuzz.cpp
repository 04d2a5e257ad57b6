// fuzz-libs: gamelib
// The image-set reader on arbitrary bytes as the ".bin" file of a set whose
// atlas is a small fixed image; a file the reader refuses must have been
// named as damaged. Every loaded animation frame is then drawn in each mode,
// mirrored and not, and its point rows looked up.
#include "basalt/src/common/lang/RunFailure.h"
#include "basalt/src/razterizer/microedition/lcdui/DImageFactoryRaz.h"
#include "platform/Debug.h"
#include "src/gamelib/ImageManager.h"
#include "tests/support/ImageWriters.h"
#include "tests/support/MemoryArchive.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

std::vector<uint8_t> atlasPng()
{
    testimg::PngFixture f;
    f.width = 16;
    f.height = 8;
    for (int i = 0; i < f.width * f.height; ++i) {
        const uint32_t c = (i % 5 == 0) ? 0xFF00FF : 0x102030u * static_cast<uint32_t>(i % 7);
        f.rows.push_back(static_cast<uint8_t>(c >> 16));
        f.rows.push_back(static_cast<uint8_t>(c >> 8));
        f.rows.push_back(static_cast<uint8_t>(c));
    }
    return testimg::writePng(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DRef<testsupport::MemoryArchive> archive = [] {
        platform::swapDebugSink([](std::u16string_view) {});
        installRasterImageFactory();
        DRef<testsupport::MemoryArchive> a(new testsupport::MemoryArchive());
        a->put("s.png", atlasPng());
        return a;
    }();
    static DRef<DImage> target = DImage::createMutableImage(24, 16);
    if (size > 16384) {
        return 0;
    }
    archive->put("s.bin", std::vector<uint8_t>(data, data + size));
    setCurrentArchive(archive);
    DRef<ImageManager> set(new ImageManager());
    resetRunFailure();
    try {
        set->load(DString::fromLiteral(u"s"), false);
    } catch (DExceptionBase&) {
        // Refused or cut files raise, named first; what loaded must still draw safely.
        if (!runFailureReported()) {
            __builtin_trap();
        }
    }
    if (set->animations) {
        DRef<DGraphics> g = target->getGraphics();
        DRef<DImage> mask = DImage::createMutableImage(16, 8);
        for (int32_t i = 0; i < std::min(set->animations->length, 16); ++i) {
            DRef<Animation> a = set->animationAt(i);
            if (!a) {
                continue;
            }
            for (int32_t f = 0; f < std::min(a->frameCount(), 32); ++f) {
                for (int kind = 0; kind <= 4; ++kind) {
                    ImageDrawMode mode;
                    mode.kind = kind;
                    mode.value1 = 128;
                    mode.value3 = 0x123456;
                    mode.object = mask.get();
                    set->drawAnimationWithMode(mode, g, a, 4, 4, f, kind == 0 ? -1 : 1 << kind, (f & 1) != 0);
                }
                int32_t v1, v2, v3, v4;
                a->findPoint(f, f, v1, v2, v3, v4);
            }
        }
    }
    setCurrentArchive(nullptr);
    return 0;
}
