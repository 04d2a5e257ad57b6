#pragma once
// The game library's image sets and bitmap fonts seen through the widget
// library's drawable and font interfaces.
#include "projects/guilib/GUIServices.h"

#include "src/gamelib/ImageFont.h"
#include "src/gamelib/ImageManager.h"

class GUIImageManagerSet : public GUIImageSet {
public:
    // A null image set raises DNullPointerException.
    explicit GUIImageManagerSet(const DRef<ImageManager>& set);

    GUIAnimationBoxes boxes(int32_t index) override;
    bool findPoint(int32_t index, int32_t key, int32_t frame, int32_t& x, int32_t& y,
                   int32_t& width, int32_t& height) override;
    int32_t drawFrame(const DRef<DGraphics>& g, int32_t index, int32_t x, int32_t y,
                      int32_t frame, int32_t partMask, bool mirror,
                      const GUIDrawMode* mode) override;

    const DRef<ImageManager> set;
};

class GUIImageFontAdapter : public GUIBitmapFont {
public:
    explicit GUIImageFontAdapter(const DRef<ImageFont>& font);

    int32_t getHeight() override { return font->getHeight(); }
    int32_t stringWidth(const DRef<DString>& text) override { return font->stringWidth(text); }
    void drawString(const DRef<DGraphics>& g, const DRef<DString>& text, int32_t x, int32_t y,
                    int32_t anchor, int32_t alpha) override
    {
        font->drawString(g, text, x, y, anchor, alpha);
    }

    const DRef<ImageFont> font;
};
