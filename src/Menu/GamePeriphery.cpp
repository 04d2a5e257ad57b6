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

}  // namespace

void Game::loadKeyBindings()
{
    screens_.keyBindings = newRef<CustomControls>(keys_, 0x1FF);
    screens_.keyBindings->init(GameLib::instance->getAppProperty(DString::fromLiteral(u"app.name")));
    DRef<DintArray2d> table = screens_.keyBindings->load();
    if (GameLib::canvas) {
        GameLib::canvas->setKeyMapping(1, table);
    }
}

void Game::releasePeriphery()
{
    screens_.keyBindings.release();
    screens_.letterKeyboard.release();
}

void Game::enterKeyBindings()
{
    screens_.keyBindings->loadTexts();
    pushScreen(kit().createMessageBox(nullptr, u"OK", 0, u"BACK", 0));
}

void Game::updateKeyBindings()
{
    // Taps on the soft-key corners stand for the soft keys.
    if (const DRef<ImageManager>& menuImages = context_.assets().images(GameAssets::kMenuSet);
        keys_.pointerPressed && menuImages) {
        DRef<Animation> key = menuImages->animationAt(13);
        const int32_t w = key->drawnWidth, h = key->drawnHeight;
        const int32_t x = keys_.pointerX, y = keys_.pointerY;
        if (y >= ScreenCanvas::screenHeight - h && (x < w || x > ScreenCanvas::screenWidth - w)) {
            keys_.actions[x < w ? 9 : 10] = 1;
            keys_.anyKey = 1;
            keys_.lastKeyCode = 0;
        }
    }
    if (screens_.keyBindings->tick() != CustomControls::kStay) {
        keys_.clearFlags();
        popScreen();
        setScreen(kMenus);
    }
}

void Game::paintKeyBindings(const DRef<DGraphics>& g)
{
    screens_.keyBindings->paint(g);
}

void Game::enterNameEntry()
{
    if (!screens_.letterKeyboard) {
        screens_.letterKeyboard = newRef<VirtualKeyboard>(keys_);
        screens_.letterKeyboard->nameLimit = kNameLimit;
        DRef<ImageFont> font(static_cast<ImageFont*>(objectArrayAt(ScreenCanvas::fonts, 4).ptr()));
        int32_t cellWidth = font->stringWidth(DString::fromLiteral(u"OK")) + 4;
        int32_t cellHeight = cellWidth;
        if (ScreenCanvas::screenHeight > 400) {
            cellWidth *= 2;
            cellHeight = cellHeight * 3 / 2;
        }
        screens_.letterKeyboard->cellWidth = cellWidth;
        screens_.letterKeyboard->cellHeight = cellHeight;
        screens_.letterKeyboard->layout();
        screens_.letterKeyboard->layout();
        screens_.letterKeyboard->gridX = (ScreenCanvas::screenWidth - cellWidth * screens_.letterKeyboard->columns) / 2;
    }
    screens_.letterKeyboard->name = DString::fromLiteral(u"");
    screens_.letterKeyboard->done = 0;
    screens_.letterKeyboard->back = 0;
}

void Game::updateNameEntry()
{
    screens_.letterKeyboard->handleInput();
    if (screens_.letterKeyboard->done) {
        // add answers false when the player was added.
        if (!Profiles::getInstance()->add(screens_.letterKeyboard->name)) {
            loadProfileData();
            if (screens_.profiles) {
                flow_.setInGame(false);
                postAction(ACTION_PROFILES);
            }
        } else {
            pushScreen(kit().createMessageBox(u"PROFILE_CREATED", u"OK", 0, nullptr, 0));
        }
        setScreen(kMenus);
    } else if (screens_.letterKeyboard->back) {
        setScreen(kMenus);
    }
}

void Game::paintNameEntry(const DRef<DGraphics>& g)
{
    screens_.letterKeyboard->paint(g, kit().menuBackground());
}

// ------------------------------------------------------------------ commands

namespace {

void backToMenus(Game& game, const DRef<GUIAction>&, int32_t)
{
    game.setScreen(Game::kMenus);
}

}  // namespace

std::span<const CommandRow> commands::periphery()
{
    static constexpr CommandRow rows[] = {
        {ACTION_MENUS, 1, backToMenus},
    };
    return rows;
}
