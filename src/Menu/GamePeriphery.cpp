// Screen states 4 (key bindings) and 2 (name entry). The key-binding list
// and the letter keyboard are the game library's; until they are part of
// the build these states only take their soft keys and return to the menus.
#include "src/Menu/Game.h"

#include "src/gamelib/KeyState.h"
#include "src/gamelib/ScreenCanvas.h"

void Game::loadKeyBindings() {}

void Game::releasePeriphery() {}

void Game::enterKeyBindings()
{
    pushScreen(createMessageBox(nullptr, u"OK", 0, u"BACK", 0));
}

void Game::updateKeyBindings()
{
    // Taps on the soft-key corners stand for the soft keys.
    if (KeyState::pointerPressed && menuImages) {
        DRef<Animation> key = menuImages->animationAt(13);
        const int32_t w = key->drawnWidth, h = key->drawnHeight;
        const int32_t x = KeyState::pointerX, y = KeyState::pointerY;
        if (y >= ScreenCanvas::screenHeight - h && (x < w || x > ScreenCanvas::screenWidth - w)) {
            KeyState::actions[x < w ? 9 : 10] = 1;
            KeyState::anyKey = 1;
            KeyState::lastKeyCode = 0;
        }
    }
    if (KeyState::actions[9] || KeyState::actions[10]) {
        ::clearKeyFlags();
        popScreen();
        setScreen(kMenus);
    }
}

void Game::paintKeyBindings(const DRef<DGraphics>&) {}

void Game::enterNameEntry() {}

void Game::updateNameEntry()
{
    if (KeyState::actions[9] || KeyState::actions[10]) {
        setScreen(kMenus);
    }
}

void Game::paintNameEntry(const DRef<DGraphics>& g)
{
    if (menuBackground) {
        g->drawImageOpaque(menuBackground, ScreenCanvas::screenWidth / 2, ScreenCanvas::screenHeight / 2,
                           DGraphics::HCENTER | DGraphics::VCENTER, 0);
    }
}
