#pragma once
// The game's bitmap fonts as widget fonts, for the hero dialogs and the shop.
#include "src/Menu/Game.h"

#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIGameLib.h"
#include "src/gamelib/ScreenCanvas.h"

namespace heroshop {

// Bitmap font n of the game canvas as a widget font.
inline DRef<GUIFont> gameFont(int32_t index)
{
    DRef<ImageFont> font(static_cast<ImageFont*>(objectArrayAt(ScreenCanvas::fonts, index).ptr()));
    return newRef<GUIFont>(DRef<GUIBitmapFont>(newRef<GUIImageFontAdapter>(font)));
}

} // namespace heroshop
