#include "projects/guilib/GUIText.h"

#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIFont.h"

void GUIText::setTextKey(const DRef<DString>& key)
{
    source = key;
    isKey = true;
}

void GUIText::setText(const DRef<DString>& text)
{
    source = text;
    isKey = false;
}

int32_t GUIText::heightForWidth(int32_t)
{
    DRef<GUIFont> font = GUIEngine::getInstance()->getDefaultFont();
    return source && font ? font->getHeight() : 0;
}

void GUIText::paint(const DRef<DGraphics>& g, int32_t x, int32_t y, int32_t, int32_t)
{
    DRef<GUIFont> font = GUIEngine::getInstance()->getDefaultFont();
    if (source && font) {
        font->drawString(g, source, x, y, DGraphics::TOP | DGraphics::LEFT);
    }
}
