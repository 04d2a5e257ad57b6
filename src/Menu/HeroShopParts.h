#pragma once
// Small pieces the hero dialogs and the shop share: the game's bitmap fonts
// as widget fonts, the dressed modal screen and the about screen.
#include "src/Menu/Game.h"

#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIGameLib.h"
#include "projects/guilib/GUIModalScreen.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/ScreenCanvas.h"

namespace heroshop {

// Bitmap font n of the game canvas as a widget font.
inline DRef<GUIFont> gameFont(int32_t index)
{
    DRef<ImageFont> font(static_cast<ImageFont*>(objectArrayAt(ScreenCanvas::fonts, index).ptr()));
    return newRef<GUIFont>(DRef<GUIBitmapFont>(newRef<GUIImageFontAdapter>(font)));
}

// A modal screen on the given background (the menu background when null),
// with its labelled soft keys and a title animation unless -1.
inline DRef<GUIWidget> modalScreen(Game& game, const char16_t* leftKey, const char16_t* rightKey,
                                   DRef<DImage> background, int32_t title)
{
    DRef<GUIModalScreen> screen = newRef<GUIModalScreen>(-1);
    DRef<GUIImageSet> menu = newRef<GUIImageManagerSet>(game.menuImages);
    if (!background) {
        if (!game.menuBackground) {
            game.menuBackground = GameLib::loadImage(DString::fromLiteral(u"img/back0"), false);
        }
        background = game.menuBackground;
    }
    screen->addImage(GUI_SLOT_BACKGROUND, background, 0, 0)->alignment = 10;
    if (title != -1) {
        DRef<GUIWidget> head = newRef<GUIWidget>(-1);
        head->addImageManagerAnimation(GUI_SLOT_BACKGROUND, newRef<GUIImageManagerSet>(Game::avatarImages), title,
                                       true, 0, 0)
            ->alignment = 10;
        head->sizeFromBackground = true;
        head->ignoresPress = true;
        screen->addChild(head);
    }
    DRef<GUIWidget> left = screen->getFirstPartWidget();
    DRef<GUIWidget> right = screen->getSecondPartWidget();
    left->id = 0;
    right->id = 1;
    if (leftKey) {
        left->setTextKey(DString::fromLiteral(leftKey));
        left->addImageManagerAnimation(GUI_SLOT_BACKGROUND, menu, 13, true, 0, 0);
    }
    if (rightKey) {
        right->setTextKey(DString::fromLiteral(rightKey));
        right->addImageManagerAnimation(GUI_SLOT_BACKGROUND, menu, 14, true, 0, 0);
    }
    for (int32_t kind : {GUI_EVENT_DOWN, GUI_EVENT_UP}) {
        if (DRef<GUIAction> a = screen->getAction(kind)) {
            a->soundId = 0;
        }
    }
    screen->bindChainedAction(GUI_EVENT_SOFT_LEFT, GUI_ACTION_SEND_EVENT_TO_SCREEN, GUI_EVENT_FIRE, nullptr, nullptr);
    return screen;
}

// The about screen that follows the story's finale.
inline DRef<GUIWidget> aboutScreen(Game& game)
{
    DRef<GUIWidget> screen = modalScreen(game, nullptr, u"BACK", nullptr, 9);
    screen->bindChainedAction(GUI_EVENT_SOFT_RIGHT, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    return screen;
}

} // namespace heroshop
