#pragma once
// The widget library's one font type: a system font with an optional colour
// of its own (kind 0) or a bitmap font of the game library (kind 1).
// Immutable after construction, so texts share one instance.
#include "projects/guilib/GUIServices.h"

#include "basalt/src/graphics_common/microedition/lcdui/DFont.h"

class GUIFont : public DObject {
public:
    // colour -1 keeps the context's colour while drawing.
    GUIFont(const DRef<DFont>& systemFont, int32_t colour);
    explicit GUIFont(const DRef<GUIBitmapFont>& bitmapFont);

    const char* className() const override { return "GUIFont"; }
    bool instanceOf(const char* name) const override;

    int32_t getHeight();
    int32_t stringWidth(const DRef<DString>& text);
    void drawString(const DRef<DGraphics>& g, const DRef<DString>& text, int32_t x, int32_t y, int32_t anchor);

    const int32_t kind;
    const DRef<GUIBitmapFont> bitmapFont;
    const DRef<DFont> systemFont;
    const int32_t colour;
};
