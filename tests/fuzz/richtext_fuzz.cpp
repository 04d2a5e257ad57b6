// fuzz-libs: basalt_guilib
// The rich-text parser and layout on arbitrary bytes: the first byte chooses
// the default alignment and the newline flag, every further byte is one
// character of the tagged source. The text is laid out at several widths and
// painted onto a small surface. Tokens of every kind are set, including ones
// that refer to themselves.
#include "projects/guilib/GUIAnimation.h"
#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIText.h"

#include "basalt/src/razterizer/microedition/lcdui/DImageFactoryRaz.h"
#include "platform/Debug.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Every unit 5 wide, 9 high; draws nothing.
class FixedFont : public GUIBitmapFont {
public:
    int32_t getHeight() override { return 9; }
    int32_t stringWidth(const DRef<DString>& text) override { return 5 * text->length(); }
    void drawString(const DRef<DGraphics>&, const DRef<DString>&, int32_t, int32_t, int32_t, int32_t) override {}
};

// One animation of two 7x11 frames.
class TinySet : public GUIImageSet {
public:
    GUIAnimationBoxes boxes(int32_t) override
    {
        GUIAnimationBoxes b;
        b.lastWidth = b.right = 7;
        b.lastHeight = b.bottom = 11;
        b.frameCount = 2;
        return b;
    }
    bool findPoint(int32_t, int32_t, int32_t, int32_t&, int32_t&, int32_t&, int32_t&) override { return false; }
    int32_t drawFrame(const DRef<DGraphics>& g, int32_t, int32_t x, int32_t y, int32_t frame, int32_t, bool,
        const GUIDrawMode*) override
    {
        g->fillRect(x, y, 7, 11);
        return frame >= 1 ? 0 : frame + 1;
    }
};

DRef<DString> str(const char16_t* s)
{
    return DString::fromLiteral(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The surface outlives its graphics context.
    static DRef<DImage> surface;
    static DRef<DGraphics> g = [] {
        platform::swapDebugSink([](std::u16string_view) {});
        installRasterImageFactory();
        DRef<GUIEngine> engine = GUIEngine::getInstance();
        engine->setDefaultFont(newRef<GUIFont>(DRef<GUIBitmapFont>(newRef<FixedFont>())));
        engine->setToken(str(u"%A%"), newRef<GUIAnimation>(DRef<GUIImageSet>(newRef<TinySet>()), 0, true));
        engine->setToken(str(u"%I%"), DImage::createMutableImage(13, 6));
        engine->setToken(str(u"%F%"), newRef<GUIFont>(DRef<GUIBitmapFont>(newRef<FixedFont>())));
        engine->setToken(str(u"%T%"), str(u"t <TOKEN TOKEN=%T%><TOKEN TOKEN=%T%>"));
        engine->setToken(str(u"%S%"), str(u"<P>s</P><BR><ALIGN ALIGN=RIGHT>"));
        surface = DImage::createMutableImage(64, 48);
        return surface->getGraphics();
    }();
    if (size == 0) {
        return 0;
    }
    std::u16string source;
    for (size_t i = 1; i < size; ++i) {
        source.push_back(char16_t(data[i]));
    }
    DRef<GUIText> text = newRef<GUIText>();
    text->defaultAlignment = data[0] & 15;
    text->newlineBreaks = (data[0] & 16) != 0;
    text->lineSpacing = (data[0] & 32) ? 2 : 0;
    text->setText(DString::fromView(source));
    for (int32_t width : {0, 1, 37, 176, 240, 480}) {
        try {
            text->heightForWidth(width);
            text->paintInRect(g, 3, -4, width, 40);
            int32_t dx = 0, y = 0;
            text->getEndPosition(3, -4, width, 40, dx, y);
        } catch (DExceptionBase& e) {
            // Margins, sizes and colours that are not numbers are data errors;
            // nothing else may come out.
            if (e.code != DNumberFormatException::CODE) {
                throw;
            }
        }
    }
    return 0;
}
