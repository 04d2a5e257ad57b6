// Painting a DFont character into a graphics context.

#include "basalt/src/graphics_common/microedition/lcdui/DFont.h"

#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"

bool DGraphics::drawGlyph(const uint8_t*, int32_t, int32_t, int32_t, int32_t)
{
    return false;
}

int32_t DFont::drawChar(DRef<DGraphics> graphics, char16_t ch, int32_t x, int32_t y)
{
    if (!graphics) {
        throwNullPointer(&graphics);
    }
    // The mask is fetched before the context is asked to paint, so it gets cached even when
    // nothing is drawn.
    DRef<DCharMask> glyph = getGlyph(ch);
    if (!glyph) {
        return 0;
    }
    // The base drawGlyph answers false, which makes the reported advance 0 here.
    if (!graphics->drawGlyph(glyph->pixels.data(), glyph->width, glyph->height, x, y)) {
        return 0;
    }
    return glyph->width;
}
