// fuzz-libs: gamelib
// The bitmap-font metric reader on arbitrary bytes: the first byte chooses
// whether the metric files carry a spacing byte, the rest is the metric file
// of pages 0 and 1 over small fixed strip images. The loaded font then
// measures and draws every character its pages name and a few they lack.
#include "basalt/src/razterizer/microedition/lcdui/DImageFactoryRaz.h"
#include "platform/Debug.h"
#include "src/gamelib/ImageFont.h"
#include "tests/support/ImageWriters.h"
#include "tests/support/MemoryArchive.h"

#include <cstddef>
#include <cstdint>

namespace {

std::vector<uint8_t> stripPng(int width)
{
    testimg::PngFixture f;
    f.width = width;
    f.height = 6;
    for (int i = 0; i < f.width * f.height; ++i) {
        f.rows.push_back(static_cast<uint8_t>(i * 7));
        f.rows.push_back(static_cast<uint8_t>(i * 3));
        f.rows.push_back(static_cast<uint8_t>(i % 2 ? 0xFF : 0));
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
        a->put("f_0.png", stripPng(40));
        a->put("f_1.png", stripPng(7));
        return a;
    }();
    static DRef<DImage> target = DImage::createMutableImage(48, 12);
    if (size < 1 || size > 4096) {
        return 0;
    }
    const std::vector<uint8_t> metrics(data + 1, data + size);
    archive->put("f_0", metrics);
    archive->put("f_1", metrics);
    setCurrentArchive(archive);
    DRef<ImageFont> font(new ImageFont());
    try {
        font->load(DString::fromLiteral(u"f"), (data[0] & 1) != 0);
        std::u16string text = u" \u00e9?\uffff";
        for (int32_t p = 0; p < font->pageCount; ++p) {
            if (DString* chars = static_cast<DString*>(font->characters->at(p).get())) {
                text += chars->view();
            }
        }
        DRef<DString> line = DString::fromView(text);
        font->stringWidth(line);
        font->drawString(target->getGraphics(), line, 2, 3, data[0] >> 1, data[0] & 2 ? 255 : 100);
    } catch (DExceptionBase& e) {
        // Only a font without a first page may raise, when measured or drawn.
        if (!e.is<DNullPointerException>()) {
            __builtin_trap();
        }
    }
    setCurrentArchive(nullptr);
    return 0;
}
