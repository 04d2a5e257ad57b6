/*
 * Turns a draw mode into the matching graphics call, so callers need not know which of the mode's
 * parameters each kind uses.
 */
#include "projects/guilib/GUIServices.h"

#include "basalt/src/razterizer/microedition/lcdui/DPaletteRaz.h"
#include "src/gamelib/ImageManager.h"

DRef<Animation> GUIImageSet::animation(int32_t)
{
    return nullptr;
}

void GUIDrawMode::drawImage(
    const DRef<DGraphics>& g, const DRef<DImage>& image, int32_t x, int32_t y, int32_t anchor, int32_t transform) const
{
    switch (kind) {
    case 1: g->drawImageOpaque(image, x, y, anchor, transform); break;
    case 2: g->drawImageWithTable(image, x, y, first, anchor, transform, nullptr); break;
    case 3: g->drawImageBlended(third, image, x, y, second, anchor, transform); break;
    // An object that is not a DPaletteRaz reaches the call as a null palette.
    case 4: g->drawImageWithPalette(image, dynamicRefCast<DPaletteRaz>(object), x, y, anchor, transform); break;
    // An unknown kind is drawn like kind 0.
    default: g->drawImage(image, x, y, anchor, transform); break;
    }
}
