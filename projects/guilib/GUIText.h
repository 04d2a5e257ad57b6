#pragma once
// The text of a widget: a string-table key or a literal. This holds the
// text and draws it as one line in the engine's default font; the tag
// language, tokens and line layout build on it.
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"

class GUIText : public DObject {
public:
    GUIText() = default;

    // A key resolved through the engine's string manager when it has one.
    virtual void setTextKey(const DRef<DString>& key);
    virtual void setText(const DRef<DString>& text);
    // The height the text needs at that width.
    virtual int32_t heightForWidth(int32_t width);
    // Paints the text into the rectangle.
    virtual void paint(const DRef<DGraphics>& g, int32_t x, int32_t y, int32_t width,
                       int32_t height);

    DRef<DString> source;
    bool isKey = false;
};
