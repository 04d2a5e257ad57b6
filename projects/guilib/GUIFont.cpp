/*
 * Gives texts one way to measure and draw, passing the work to a system font or a bitmap font
 * according to kind, which the constructor fixes along with the font it goes with.
 */
#include "projects/guilib/GUIFont.h"

#include <cstring>

GUIFont::GUIFont(const DRef<DFont>& font, int32_t c) : kind(0), systemFont(font), colour(c)
{
}

GUIFont::GUIFont(const DRef<GUIBitmapFont>& font) : kind(1), bitmapFont(font), colour(-1)
{
}

bool GUIFont::instanceOf(const char* name) const
{
    return name && std::strcmp(name, "GUIFont") == 0;
}

int32_t GUIFont::getHeight()
{
    if (kind == 0) {
        return systemFont->getHeight();
    }
    return kind == 1 ? bitmapFont->getHeight() : 0;
}

int32_t GUIFont::stringWidth(const DRef<DString>& text)
{
    if (kind == 0) {
        return systemFont->stringWidth(text);
    }
    return kind == 1 ? bitmapFont->stringWidth(text) : 0;
}

void GUIFont::drawString(const DRef<DGraphics>& g, const DRef<DString>& text, int32_t x, int32_t y, int32_t anchor)
{
    // The bitmap path leaves the context's colour and font alone. The system path sets its own and
    // puts the old ones back, so the caller's context is unchanged. Because -1 means no colour,
    // opaque white, the same number in ARGB, cannot be asked for.
    if (kind == 1) {
        bitmapFont->drawString(g, text, x, y, anchor, 255);
        return;
    }
    if (kind != 0) {
        return;
    }
    DFont* font = systemFont.ptr();
    int32_t savedColour = 0;
    if (colour != -1) {
        savedColour = g->getARGBColor();
        g->setARGBColor(colour);
    }
    DRef<DFont> savedFont = g->getFont();
    g->setFont(DRef<DFont>(font));
    g->drawString(text, x, y, anchor);
    g->setFont(savedFont);
    if (colour != -1) {
        g->setARGBColor(savedColour);
    }
}
