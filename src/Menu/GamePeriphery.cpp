// Screen states 4 (key bindings) and 2 (name entry) over the game
// library's key-binding editor and letter keyboard.
#include "src/Menu/Game.h"

#include "src/Menu/MenuBuilders.h"
#include "src/Menu/ActionCodes.h"
#include "src/Menu/GameCommands.h"
#include "src/Menu/Profiles.h"
#include "src/gamelib/CustomControls.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/KeyState.h"
#include "src/gamelib/ScreenCanvas.h"
#include "src/gamelib/VirtualKeyboard.h"

namespace {

constexpr int32_t kNameLimit = 10;

} // namespace

void Game::loadKeyBindings()
{
    keyBindings = newRef<CustomControls>(0x1FF);
    keyBindings->init(GameLib::instance->getAppProperty(DString::fromLiteral(u"app.name")));
    DRef<DintArray2d> table = keyBindings->load();
    if (GameLib::canvas) {
        GameLib::canvas->setKeyMapping(1, table);
    }
}

void Game::releasePeriphery()
{
    keyBindings.release();
    letterKeyboard.release();
}

void Game::enterKeyBindings()
{
    keyBindings->loadTexts();
    pushScreen(kit().createMessageBox(nullptr, u"OK", 0, u"BACK", 0));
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
    if (keyBindings->tick() != CustomControls::kStay) {
        ::clearKeyFlags();
        popScreen();
        setScreen(kMenus);
    }
}

void Game::paintKeyBindings(const DRef<DGraphics>& g)
{
    keyBindings->paint(g);
}

void Game::enterNameEntry()
{
    if (!letterKeyboard) {
        letterKeyboard = newRef<VirtualKeyboard>();
        letterKeyboard->nameLimit = kNameLimit;
        DRef<ImageFont> font(static_cast<ImageFont*>(objectArrayAt(ScreenCanvas::fonts, 4).ptr()));
        int32_t cellWidth = font->stringWidth(DString::fromLiteral(u"OK")) + 4;
        int32_t cellHeight = cellWidth;
        if (ScreenCanvas::screenHeight > 400) {
            cellWidth *= 2;
            cellHeight = cellHeight * 3 / 2;
        }
        letterKeyboard->cellWidth = cellWidth;
        letterKeyboard->cellHeight = cellHeight;
        letterKeyboard->layout();
        letterKeyboard->layout();
        letterKeyboard->gridX = (ScreenCanvas::screenWidth - cellWidth * letterKeyboard->columns) / 2;
    }
    letterKeyboard->name = DString::fromLiteral(u"");
    letterKeyboard->done = 0;
    letterKeyboard->back = 0;
}

void Game::updateNameEntry()
{
    letterKeyboard->handleInput();
    if (letterKeyboard->done) {
        // add answers false when the player was added.
        if (!Profiles::getInstance()->add(letterKeyboard->name)) {
            loadProfileData();
            if (profilesScreen) {
                inGame = false;
                postAction(ACTION_PROFILES);
            }
        } else {
            pushScreen(kit().createMessageBox(u"PROFILE_CREATED", u"OK", 0, nullptr, 0));
        }
        setScreen(kMenus);
    } else if (letterKeyboard->back) {
        setScreen(kMenus);
    }
}

void Game::paintNameEntry(const DRef<DGraphics>& g)
{
    letterKeyboard->paint(g, kit().menuBackground());
}

// ------------------------------------------------------------------ commands

namespace {

void backToMenus(Game& game, const DRef<GUIAction>&, int32_t)
{
    game.setScreen(Game::kMenus);
}

} // namespace

std::span<const CommandRow> commands::periphery()
{
    static constexpr CommandRow rows[] = {
        {ACTION_MENUS, 1, backToMenus},
    };
    return rows;
}
