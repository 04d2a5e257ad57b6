// The screen state machine: entering a state, the per-frame update and
// paint of each, and the hand-over between the widget engine's screens and
// the board, the map and the hero interlude.
#include "src/Menu/Game.h"

#include "basalt/src/win/lang/DSystem.h"
#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUISlider.h"
#include "src/Menu/MenuBuilders.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/KeyState.h"
#include "src/gamelib/ScreenCanvas.h"

#include <algorithm>
#include <cstdlib>

namespace {

using screenparts::lit;
using screenparts::loadImageSet;

constexpr int32_t kInterludeMusic = 7;
// Board music by background number.
constexpr int32_t kBoardMusic[5] = {2, 7, 8, 9, 2};

int64_t now()
{
    return DSystem::currentTimeMillis(0);
}

// Sets a slider's value with notification; a null widget or another kind does nothing.
void setSliderValue(const DRef<GUIWidget>& slider, int32_t value)
{
    if (DRef<GUISlider> s = dynamicRefCast<GUISlider>(slider)) {
        s->setValue(value, true);
    }
}

} // namespace

void Game::setScreen(int32_t state)
{
    ::resetKeyState();
    if (GameLib::canvas) {
        GameLib::canvas->resetKeyMapping(0);
    }
    previousScreenState = screenState;
    screenState = state;
    switch (state) {
    case kMenus:
        enterMenus();
        break;
    case kBoard:
        enterBoard();
        break;
    case kNameEntry:
        enterNameEntry();
        break;
    case kKeyBindings:
        enterKeyBindings();
        break;
    case kHeroInterlude:
        enterHeroInterlude();
        break;
    case kMap:
        enterMap();
        break;
    default:
        break;
    }
}

void Game::enterMenus()
{
    if (previousScreenState != kMenus && previousScreenState != kKeyBindings) {
        stopAllSounds();
        sounds->play(kMenuMusic, true, 0);
    }
    gameImages.release();
    sounds->unloadGroup(1);
}

void Game::enterBoard()
{
    if (GameLib::canvas) {
        GameLib::canvas->resetKeyMapping(1);
    }
    KeyState::sequenceCompleted = 0;
    inGame = false;
    menuFromMap = false;
    stopAllSounds();
    const int32_t scene = board ? board->rules.scene : 0;
    sounds->play(kBoardMusic[std::clamp(scene, 0, 4)], true, 0);
    dropMapScreens();
    if (!gameImages) {
        gameImages = loadImageSet(u"img/Game", true);
        if (board) {
            board->randomizeCellFrames();
        }
    }
}

void Game::enterHeroInterlude()
{
    backgroundImage = GameLib::loadImage(lit(u"img/back0"), false);
    stopAllSounds();
    sounds->play(kInterludeMusic, true, 0);
    screenStartTime = now();
    frames[0] = frames[1] = frames[2] = 0;
}

void Game::enterMap()
{
    if (!mapImage) {
        mapImage = GameLib::loadImage(lit(u"map"), false);
    }
    stopAllSounds();
    sounds->play(kInterludeMusic, true, 0);
    screenStartTime = now();
    std::fill(std::begin(frames), std::end(frames), 0);
    const int32_t w = mapImage ? mapImage->getWidth() : 0;
    const int32_t h = mapImage ? mapImage->getHeight() : 0;
    mapX = (15 - level) * w / 30;
    mapY = (5 - level % 10) * h / 10;
    if (level >= 10 && level <= 19) {
        mapY = -mapY;
    }
    clampMap();
    GUIEngine::getInstance()->popAllScreens();
    mapEntered = 1;
    menuFromMap = false;
    if (!mapBar) {
        mapBar = createMapBar();
    }
    pushScreen(mapBar);
}

void Game::clampMap()
{
    const int32_t w = mapImage ? mapImage->getWidth() : ScreenCanvas::screenWidth;
    const int32_t h = mapImage ? mapImage->getHeight() : ScreenCanvas::screenHeight;
    const int32_t hx = (w - ScreenCanvas::screenWidth) >> 1;
    const int32_t hy = (h - ScreenCanvas::screenHeight) >> 1;
    mapX = std::clamp(mapX, -std::abs(hx), std::abs(hx));
    mapY = std::clamp(mapY, -std::abs(hy), std::abs(hy));
}

void Game::update()
{
    applyVolumeKeys();
    switch (screenState) {
    case kMenus:
        updateMenus();
        break;
    case kBoard:
        updateBoard();
        break;
    case kNameEntry:
        updateNameEntry();
        break;
    case kKeyBindings:
        updateKeyBindings();
        break;
    case kOnlineWait:
        updateOnlineWait();
        break;
    case kHeroInterlude:
        updateHeroInterlude();
        break;
    case kMap:
        updateMap();
        break;
    default:
        break;
    }
}

void Game::applyVolumeKeys()
{
    const bool up = KeyState::actions[kVolumeUp] != 0;
    const bool down = KeyState::actions[kVolumeDown] != 0;
    if (!(up || down) || !sounds || !sounds->enabled) {
        return;
    }
    const int32_t step = up ? 2 : -2;
    sounds->setMusicVolume(sounds->getMusicVolume() + step);
    sounds->setSfxVolume(sounds->getSfxVolume() + step);
    if (settingsScreen) {
        setSliderValue(settingsScreen->findChild(1, true), sounds->getSfxVolume());
        setSliderValue(settingsScreen->findChild(2, true), sounds->getMusicVolume());
    }
    ::clearKeyFlags();
}

void Game::updateMenus()
{
    if (GameLib::resumePending) {
        sounds->play(kMenuMusic, true, 0);
        GameLib::resumePending = 0;
    }
    processActions();
}

void Game::updateOnlineWait()
{
    updateMenus();
    pollOnlineTable();
}

void Game::updateHeroInterlude()
{
    if (KeyState::anyKey || KeyState::pointerPressed || frames[0] >= kInterludeFrames) {
        ::clearKeyFlags();
        setScreen(kMenus);
        heroImages.release();
    }
}

void Game::updateMap()
{
    // The map's soft keys lead on and to the shop; a back key opens the
    // in-game menu, whose CONTINUE comes back here.
    if (KeyState::actions[10] && isBackKey(KeyState::lastKeyCode)) {
        GUIEngine::getInstance()->popAllScreens();
        openInGameMenu();
        menuFromMap = true;
        return;
    }
    const bool up = KeyState::actions[0], down = KeyState::actions[1];
    const bool left = KeyState::actions[2], right = KeyState::actions[3];
    if (up || down || left || right || KeyState::pointerPressed) {
        const int32_t step = mapImage ? mapImage->getWidth() / 80 : 0;
        if (up) {
            mapY += step;
        } else if (down) {
            mapY -= step;
        } else if (left) {
            mapX += step;
        } else if (right) {
            mapX -= step;
        } else if (KeyState::pointerDragged) {
            mapX += KeyState::pointerX - KeyState::previousX;
            mapY += KeyState::pointerY - KeyState::previousY;
        }
        clampMap();
    }
    processActions();
}

void Game::paint(DRef<DGraphics> g)
{
    switch (screenState) {
    case kMenus:
    case kOnlineWait:
        GUIEngine::getInstance()->paint(false);
        break;
    case kBoard:
        paintBoardScreen(g);
        break;
    case kNameEntry:
        paintNameEntry(g);
        break;
    case kKeyBindings:
        GUIEngine::getInstance()->paint(false);
        paintKeyBindings(g);
        break;
    case kHeroInterlude:
        paintHeroInterlude(g);
        break;
    case kMap:
        paintMap(g);
        break;
    default:
        break;
    }
}

void Game::paintHeroInterlude(const DRef<DGraphics>& g)
{
    const int32_t w = ScreenCanvas::screenWidth, h = ScreenCanvas::screenHeight;
    if (backgroundImage) {
        g->drawImageOpaque(backgroundImage, w / 2, h / 2, DGraphics::HCENTER | DGraphics::VCENTER, 0);
    }
    if (!heroImages) {
        heroImages = loadImageSet(u"img/heroes", true);
    }
    const DRef<GUIImageSet> heroes = screenparts::imageSet(heroImages);
    int32_t x = 0, y = 0;
    kit().heroPosition(heroes, 5, true, x, y);
    frames[1] = heroImages->drawAnimation(g, 5, x, y, frames[1], 0, false, -1);
    kit().heroPosition(heroes, 0, false, x, y);
    frames[0] = heroImages->drawAnimation(g, 0, x, y, frames[0], 0, false, -1);
    frames[2] = glowImages->drawAnimation(g, 7, x, y, frames[2], 0, false, -1);
}

void Game::paintMap(const DRef<DGraphics>& g)
{
    const int32_t x = ScreenCanvas::screenWidth / 2 + mapX;
    const int32_t y = ScreenCanvas::screenHeight / 2 + mapY;
    if (mapImage) {
        g->drawImageOpaque(mapImage, x, y, DGraphics::HCENTER | DGraphics::VCENTER, 0);
    }
    // Only the first levels have animations of their own; beyond, the picture alone.
    if (level >= 0 && level < kMapLevels) {
        frames[0] = mapImages->drawAnimation(g, level, x, y, frames[0], 0, false, -1);
        frames[1] = glowImages->drawAnimation(g, 8 + level, x, y, frames[1], 0, false, -1);
        frames[2] = glowImages->drawAnimation(g, 38 + level, x, y, frames[2], 0, false, -1);
    }
    GUIEngine::getInstance()->paint(false);
}

void Game::pushScreen(const DRef<GUIWidget>& screen)
{
    GUIEngine::getInstance()->pushScreen(screen);
}

void Game::postAction(int32_t code)
{
    GUIEngine::getInstance()->postAction(newRef<GUIAction>(code, 0, nullptr, nullptr));
}

void Game::postToMenu(int32_t code)
{
    DRef<GUIAction> action = newRef<GUIAction>(code, 0, nullptr, nullptr);
    action->target = menuScreen;
    GUIEngine::getInstance()->postAction(action);
}

void Game::leaveMap()
{
    if (mapEntered) {
        mapEntered = 0;
        pushScreen(menuScreen);
    }
}
