#pragma once
// Small pieces the hero dialogs and the shop share: the game's bitmap fonts
// as widget fonts and the about screen.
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

// The about screen that follows the story's finale.
inline DRef<GUIWidget> aboutScreen(Game& game)
{
    DRef<GUIWidget> screen = game.createModalScreen(nullptr, u"BACK", nullptr, nullptr, 9, false);
    screen->bindChainedAction(GUI_EVENT_SOFT_RIGHT, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    return screen;
}

} // namespace heroshop
