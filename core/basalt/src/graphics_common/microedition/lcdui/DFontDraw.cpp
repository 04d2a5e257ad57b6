// Painting a DFont character into a raster graphics context.

#include "basalt/src/graphics_common/microedition/lcdui/DFont.h"

#include "basalt/src/raster/RasterBlit.h"
#include "basalt/src/raster/RasterSurface.h"
#include "basalt/src/razterizer/microedition/lcdui/DGraphicsRaz.h"

int32_t DFont::drawChar(DRef<DGraphics> graphics, char16_t ch, int32_t x, int32_t y)
{
    if (!graphics) {
        throwNullPointer(&graphics);
    }
    if (!graphics->instanceOf("DGraphicsRaz")) {
        return 0;
    }
    DRef<DCharMask> glyph = getGlyph(ch);
    if (!glyph) {
        return 0;
    }
    auto* g = static_cast<DGraphicsRaz*>(graphics.get());
    if (glyph->width > 0 && glyph->height > 0) {
        RasterBuffer mask;
        mask.format = kRasterAlpha8;
        mask.width = glyph->width;
        mask.height = glyph->height;
        mask.pitch = glyph->width;
        mask.pixels = glyph->pixels.data();
        mask.valid = 1;
        const RasterSurface source(mask);
        // Channel 3: the coverage byte of the mask.
        rasterBlitTinted(g->getSurface(), x, y, &source, g->colour(), 3);
    }
    return glyph->width;
}
