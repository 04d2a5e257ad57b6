// The screen state machine: entering a state, the per-frame update and
// paint of each, and the hand-over between the widget engine's screens and
// the board, the map and the hero interlude.
#include "src/Menu/Game.h"
#include "src/Menu/GameModeScreens.h"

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

// The map plays this same track; see enterMap.
constexpr int32_t kInterludeMusic = 7;
// Board music by background number.
constexpr int32_t kBoardMusic[5] = {2, 7, 8, 9, 2};

// Sets a slider's value with notification; a null widget or another kind does nothing.
void setSliderValue(const DRef<GUIWidget>& slider, int32_t value)
{
    if (DRef<GUISlider> s = dynamicRefCast<GUISlider>(slider)) {
        s->setValue(value, true);
    }
}

}  // namespace

// Switches state in a fixed order: the input is cleared, the new state is recorded, and only then
// does its enter method run. The enter methods can therefore read states_.previous() as the state
// being left. kOnlineWait has no enter step and falls to the default.
void Game::setScreen(int32_t state)
{
    // Drops held keys, so the press that caused the change does not also act in the new state.
    keys_.reset();
    // Mapping 0 is the starting point for every state; enterBoard then replaces it with mapping 1.
    if (GameLib::canvas) {
        GameLib::canvas->resetKeyMapping(0);
    }
    states_.enter(state);
    switch (state) {
    case kMenus: enterMenus(); break;
    case kBoard: enterBoard(); break;
    case kNameEntry: enterNameEntry(); break;
    case kKeyBindings: enterKeyBindings(); break;
    case kHeroInterlude: enterHeroInterlude(); break;
    case kMap: enterMap(); break;
    default: break;
    }
}

void Game::enterMenus()
{
    GameAssets& assets = context_.assets();
    // Moving between the menus and the key bindings leaves the music running; coming from
    // elsewhere restarts it.
    if (states_.previous() != kMenus && states_.previous() != kKeyBindings) {
        assets.stopSounds();
        assets.sounds()->play(GameAssets::kMenuMusic, true, 0);
    }
    // The board's images are released here, which is why enterBoard checks for them and loads them
    // again.
    assets.drop(GameAssets::kGameSet);
    assets.sounds()->unloadGroup(1);
}

void Game::enterBoard()
{
    if (GameLib::canvas) {
        GameLib::canvas->resetKeyMapping(1);
    }
    keys_.sequenceCompleted = 0;
    flow_.setInGame(false);
    states_.setMenuFromMap(false);
    GameAssets& assets = context_.assets();
    assets.stopSounds();
    // Without a board the scene counts as 0, and the clamp keeps the index inside the five-entry
    // table: scene 3 plays track 8, while scene 7 would be taken as 4 and play track 2.
    const int32_t scene = flow_.board() ? flow_.board()->rules.scene : 0;
    assets.sounds()->play(kBoardMusic[std::clamp(scene, 0, 4)], true, 0);
    screens::dropMapScreens(*this);
    // Cell frames are drawn anew only together with a fresh load of the images; if the set is
    // still loaded, the board keeps the frames it has.
    if (!assets.images(GameAssets::kGameSet)) {
        assets.load(GameAssets::kGameSet, true);
        if (flow_.board()) {
            flow_.board()->randomizeCellFrames();
        }
    }
}

void Game::enterHeroInterlude()
{
    states_.setBackground(GameLib::loadImage(lit(u"img/back0"), false));
    context_.assets().stopSounds();
    context_.sounds()->play(kInterludeMusic, true, 0);
    // The map and the interlude share the frame slots. A count left in slot 0 by the map could
    // reach kInterludeFrames at once and end the interlude early.
    states_.clearFrames();
}

void Game::enterMap()
{
    if (!states_.mapImage()) {
        states_.setMapImage(GameLib::loadImage(lit(u"map"), false));
    }
    context_.assets().stopSounds();
    context_.sounds()->play(kInterludeMusic, true, 0);
    states_.clearFrames();
    const int32_t w = states_.mapImage() ? states_.mapImage()->getWidth() : 0;
    const int32_t h = states_.mapImage() ? states_.mapImage()->getHeight() : 0;
    const int32_t level = flow_.level();
    // The scroll is the offset of the picture's centre from the screen's centre. Vertically each
    // ten levels run from h/2 down to -4h/10, and levels 10 to 19 run the opposite way. With a 600
    // by 400 picture, level 12 gives x = 3 * 600 / 30 = 60 and y = 3 * 400 / 10 = 120, negated to
    // -120. Without a picture both are 0.
    const int32_t y = (5 - level % 10) * h / 10;
    states_.setMapScroll((15 - level) * w / 30, level >= 10 && level <= 19 ? -y : y);
    // The computed position may lie beyond the picture's edge, so it is limited before the first
    // paint.
    clampMap();
    GUIEngine::getInstance()->popAllScreens();
    // leaveMap pushes the menu only while this flag is set.
    states_.setMapEntered(true);
    states_.setMenuFromMap(false);
    if (!screens_.mapBar) {
        screens_.mapBar = screens::createMapBar(*this);
    }
    pushScreen(screens_.mapBar);
}

// Limits the scroll to half the difference between picture and screen: a 600 pixel wide picture on
// a 240 pixel screen may move 180 either way. Without a picture the difference is 0 and the scroll
// returns to the centre.
void Game::clampMap()
{
    const int32_t w = states_.mapImage() ? states_.mapImage()->getWidth() : ScreenCanvas::screenWidth;
    const int32_t h = states_.mapImage() ? states_.mapImage()->getHeight() : ScreenCanvas::screenHeight;
    const int32_t hx = (w - ScreenCanvas::screenWidth) >> 1;
    const int32_t hy = (h - ScreenCanvas::screenHeight) >> 1;
    // The absolute values keep the lower bound below the upper one when the picture is smaller
    // than the screen; std::clamp is undefined with reversed bounds.
    states_.setMapScroll(std::clamp(states_.mapX(), -std::abs(hx), std::abs(hx)),
        std::clamp(states_.mapY(), -std::abs(hy), std::abs(hy)));
}

void Game::update()
{
    // Runs before the state's own update, so a volume key is handled in whichever state is
    // current.
    applyVolumeKeys();
    switch (states_.current()) {
    case kMenus: updateMenus(); break;
    case kBoard: updateBoard(); break;
    case kNameEntry: updateNameEntry(); break;
    case kKeyBindings: updateKeyBindings(); break;
    case kOnlineWait: updateOnlineWait(); break;
    case kHeroInterlude: updateHeroInterlude(); break;
    case kMap: updateMap(); break;
    default: break;
    }
}

void Game::applyVolumeKeys()
{
    const bool up = keys_.actions[kVolumeUp] != 0;
    const bool down = keys_.actions[kVolumeDown] != 0;
    const DRef<SoundManager>& sounds = context_.sounds();
    if (!(up || down) || !sounds || !sounds->enabled) {
        return;
    }
    // Up wins when both keys are down.
    const int32_t step = up ? 2 : -2;
    sounds->setMusicVolume(sounds->getMusicVolume() + step);
    sounds->setSfxVolume(sounds->getSfxVolume() + step);
    if (screens_.settings) {
        // The sliders take the values read back from the sound manager, not the sums computed
        // above.
        setSliderValue(screens_.settings->findChild(1, true), sounds->getSfxVolume());
        setSliderValue(screens_.settings->findChild(2, true), sounds->getMusicVolume());
    }
    keys_.clearFlags();
}

void Game::updateMenus()
{
    if (GameLib::resumePending) {
        context_.sounds()->play(GameAssets::kMenuMusic, true, 0);
        // Cleared at once so that a resume restarts the music a single time.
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
    // Slot 0 is advanced by paintHeroInterlude, so without a key or a tap the interlude ends by
    // the number of frames painted.
    if (keys_.anyKey || keys_.pointerPressed || states_.frame(0) >= kInterludeFrames) {
        keys_.clearFlags();
        setScreen(kMenus);
        context_.assets().drop(GameAssets::kHeroSet);
    }
}

void Game::updateMap()
{
    // The map's soft keys lead on and to the shop; a back key opens the
    // in-game menu, whose CONTINUE comes back here.
    if (keys_.actions[10] && isBackKey(keys_.lastKeyCode)) {
        GUIEngine::getInstance()->popAllScreens();
        openInGameMenu();
        states_.setMenuFromMap(true);
        return;
    }
    const bool up = keys_.actions[0], down = keys_.actions[1];
    const bool left = keys_.actions[2], right = keys_.actions[3];
    // One source moves the map per update, in the order up, down, left, right, then drag. Up
    // shifts the picture down to show more of its top. The step comes from the width on both axes:
    // 800 pixels give 10 per update.
    if (up || down || left || right || keys_.pointerPressed) {
        const int32_t step = states_.mapImage() ? states_.mapImage()->getWidth() / 80 : 0;
        if (up) {
            states_.scrollMap(0, step);
        } else if (down) {
            states_.scrollMap(0, -step);
        } else if (left) {
            states_.scrollMap(step, 0);
        } else if (right) {
            states_.scrollMap(-step, 0);
        } else if (keys_.pointerDragged) {
            states_.scrollMap(keys_.pointerX - keys_.previousX, keys_.pointerY - keys_.previousY);
        }
        clampMap();
    }
    processActions();
}

void Game::paint(DRef<DGraphics> g)
{
    switch (states_.current()) {
    case kMenus:
    case kOnlineWait: GUIEngine::getInstance()->paint(false); break;
    case kBoard: paintBoardScreen(g); break;
    case kNameEntry: paintNameEntry(g); break;
    case kKeyBindings:
        GUIEngine::getInstance()->paint(false);
        paintKeyBindings(g);
        break;
    case kHeroInterlude: paintHeroInterlude(g); break;
    case kMap: paintMap(g); break;
    default: break;
    }
}

// drawAnimation takes the stored frame and returns the one to store, so painting is what moves the
// animations on.
void Game::paintHeroInterlude(const DRef<DGraphics>& g)
{
    const int32_t w = ScreenCanvas::screenWidth, h = ScreenCanvas::screenHeight;
    if (states_.background()) {
        g->drawImageOpaque(states_.background(), w / 2, h / 2, DGraphics::HCENTER | DGraphics::VCENTER, 0);
    }
    const DRef<ImageManager>& heroImages = context_.assets().ensure(GameAssets::kHeroSet, true);
    const DRef<ImageManager>& glowImages = context_.assets().images(GameAssets::kGlowSet);
    const DRef<GUIImageSet> heroes = screenparts::imageSet(heroImages);
    int32_t x = 0, y = 0;
    kit().heroPosition(heroes, 5, true, x, y);
    states_.setFrame(1, heroImages->drawAnimation(g, 5, x, y, states_.frame(1), 0, false, -1));
    kit().heroPosition(heroes, 0, false, x, y);
    states_.setFrame(0, heroImages->drawAnimation(g, 0, x, y, states_.frame(0), 0, false, -1));
    // The glow reuses x and y from the second heroPosition call and so sits on hero 0.
    states_.setFrame(2, glowImages->drawAnimation(g, 7, x, y, states_.frame(2), 0, false, -1));
}

void Game::paintMap(const DRef<DGraphics>& g)
{
    const int32_t x = ScreenCanvas::screenWidth / 2 + states_.mapX();
    const int32_t y = ScreenCanvas::screenHeight / 2 + states_.mapY();
    if (states_.mapImage()) {
        g->drawImageOpaque(states_.mapImage(), x, y, DGraphics::HCENTER | DGraphics::VCENTER, 0);
    }
    // Only the first levels have animations of their own; beyond, the picture alone.
    const int32_t level = flow_.level();
    // The level selects three animations: level 3 draws 3 from the map set, then 11 and 41 from
    // the glow set.
    if (level >= 0 && level < kMapLevels) {
        const DRef<ImageManager>& mapImages = context_.assets().images(GameAssets::kMapSet);
        const DRef<ImageManager>& glowImages = context_.assets().images(GameAssets::kGlowSet);
        states_.setFrame(0, mapImages->drawAnimation(g, level, x, y, states_.frame(0), 0, false, -1));
        states_.setFrame(1, glowImages->drawAnimation(g, 8 + level, x, y, states_.frame(1), 0, false, -1));
        states_.setFrame(2, glowImages->drawAnimation(g, 38 + level, x, y, states_.frame(2), 0, false, -1));
    }
    // Painted last so the map bar lies over the picture.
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
    action->target = screens_.menu;
    GUIEngine::getInstance()->postAction(action);
}

// Clearing the flag first makes a repeated call do nothing, so the menu is pushed once per map
// entry.
void Game::leaveMap()
{
    if (states_.mapEntered()) {
        states_.setMapEntered(false);
        pushScreen(screens_.menu);
    }
}
