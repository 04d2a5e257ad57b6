// The game's state machine: entering a state, the per-frame update and
// paint of each, and the hand-over between the widget engine's screens and
// the board, the map and the hero interlude, the name entry over the game
// library's letter keyboard and the key bindings over its editor.
#include "src/Menu/game/ScreenStates.h"

#include "src/Menu/game/WidgetIds.h"
#include "projects/guilib/GUISlider.h"
#include "src/Menu/game/ActionCodes.h"
#include "src/Menu/game/GameCommands.h"
#include "src/Menu/screens/HiscoreScreens.h"
#include "src/Menu/screens/ModeScreens.h"
#include "src/Menu/game/ScreenContext.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/KeyState.h"
#include "src/gamelib/MenuAnimations.h"
#include "src/gamelib/ScreenCanvas.h"
#include "src/Menu/builders/MenuBuilders.h"
#include "src/Menu/builders/GameSounds.h"
#include "src/Menu/records/Profiles.h"
#include "src/gamelib/CustomControls.h"
#include "src/gamelib/VirtualKeyboard.h"

#include <algorithm>
#include <cstdlib>

namespace {

using screenparts::lit;

constexpr int32_t kNameLimit = 10;

// Board music by background number.
constexpr int32_t kBoardMusic[5] = {kMenuMusic, kGameMusic1, kGameMusic2, kGameMusic3, kMenuMusic};

// Sets a slider's value with notification; a null widget or another kind does nothing.
void setSliderValue(const DRef<GUIWidget>& slider, int32_t value)
{
    if (DRef<GUISlider> s = dynamicRefCast<GUISlider>(slider)) {
        s->setValue(value, true);
    }
}

}  // namespace

ScreenStates::ScreenStates(ScreenContext& context) : context_(context)
{
}

void ScreenStates::setCurrent(State state)
{
    // The outgoing state is kept before it is overwritten, since enterMenus reads previous_ to
    // decide about the music. Setting the state that already runs makes both fields equal.
    previous_ = current_;
    current_ = state;
}

void ScreenStates::enter(State state)
{
    // Keys are cleared before the new state runs, so the press that caused the change does not act
    // a second time there.
    context_.resetKeys();
    if (GameLib::canvas) {
        // Mapping 0 is set for each state here; enterBoard then switches to mapping 1, so leaving
        // the board needs no undoing of its own.
        GameLib::canvas->resetKeyMapping(0);
    }
    // This must precede the switch, because the entry methods look at previous_ as the state being
    // left.
    setCurrent(state);
    switch (state) {
    case kMenus: enterMenus(); break;
    case kBoard: enterBoard(); break;
    case kNameEntry: enterNameEntry(); break;
    case kKeyBindings: enterKeyBindings(); break;
    case kHeroInterlude: enterHeroInterlude(); break;
    case kMap: enterMap(); break;
    // The online wait has no entry of its own: it becomes current and the pushed screens and the
    // music stay as they are.
    default: break;
    }
}

void ScreenStates::enterMenus()
{
    GameAssets& assets = context_.assets();
    // The menu music plays on when the menus are entered again or the key bindings close. From any
    // other state, the name entry included, it starts over.
    if (previous_ != kMenus && previous_ != kKeyBindings) {
        assets.stopSounds();
        assets.sounds()->play(kMenuMusic, true, 0);
    }
    // The board's pictures are let go while the menus run, which is why enterBoard checks for them
    // and loads them again.
    assets.drop(GameAssets::kGameSet);
    assets.sounds()->unloadGroup(1);
}

void ScreenStates::enterBoard()
{
    // Overrides the mapping 0 that enter has just set with the player's own bindings, which
    // loadKeyBindings put into map 1.
    if (GameLib::canvas) {
        GameLib::canvas->resetKeyMapping(1);
    }
    context_.dropKeySequence();
    LevelFlow& flow = context_.flow();
    flow.endInterruptedGame();
    menuFromMap_ = false;
    GameAssets& assets = context_.assets();
    assets.stopSounds();
    // Without a board the scene counts as 0. The clamp keeps the index within the five entries of
    // kBoardMusic: scene 7 plays entry 4.
    const int32_t scene = flow.board() ? flow.board()->rules.scene : 0;
    assets.sounds()->play(kBoardMusic[std::clamp(scene, 0, 4)], true, 0);
    screens::dropMapScreens(context_);
    // The set is absent after a stay in the menus. The cells get new random frames only when the
    // pictures had to be loaded again.
    if (!assets.images(GameAssets::kGameSet)) {
        assets.load(GameAssets::kGameSet, true);
        if (flow.board()) {
            flow.board()->randomizeCellFrames();
        }
    }
}

void ScreenStates::enterHeroInterlude()
{
    background_ = GameLib::needImage(lit(u"img/back0"), false);
    context_.assets().stopSounds();
    context_.sounds()->play(kGameMusic1, true, 0);
    // The map counts in the same frames_. A count of 85 or more left in frames_[0] would end the
    // interlude at its first update.
    std::fill(std::begin(frames_), std::end(frames_), 0);
}

void ScreenStates::enterMap()
{
    // The picture is kept between visits; after forgetMapImage, or a load that gave none, this
    // entry tries again.
    if (!mapImage_) {
        mapImage_ = GameLib::loadImage(lit(u"map"), false);
    }
    context_.assets().stopSounds();
    context_.sounds()->play(kGameMusic1, true, 0);
    std::fill(std::begin(frames_), std::end(frames_), 0);
    const int32_t w = mapImage_ ? mapImage_->getWidth() : 0;
    const int32_t h = mapImage_ ? mapImage_->getHeight() : 0;
    const int32_t level = context_.flow().level();
    // Levels run in a snake of three columns of ten: down, up, down. Level 0 puts the picture's
    // top left corner at the screen centre. For level 12 on a 600 by 800 picture, y is 3 * 800 /
    // 10 = 240, mapX_ is 3 * 600 / 30 = 60, and the middle column's sign change makes mapY_ -240.
    const int32_t y = (5 - level % 10) * h / 10;
    mapX_ = (15 - level) * w / 30;
    mapY_ = level >= 10 && level <= 19 ? -y : y;
    // The centring above ignores the screen's size, so for levels near an edge the offset is
    // pulled back here.
    clampMap();
    // The main menu goes with the other screens; mapEntered_ records that leaveMap has to push it
    // again. The map's bar is then the one screen on the stack.
    context_.popAllScreens();
    mapEntered_ = true;
    menuFromMap_ = false;
    context_.pushScreen(context_.screens().ensure(ScreenId::kMapBar));
}

void ScreenStates::clampMap()
{
    const int32_t w = mapImage_ ? mapImage_->getWidth() : context_.displayWidth();
    const int32_t h = mapImage_ ? mapImage_->getHeight() : context_.displayHeight();
    // Half of what the picture has beyond the screen is the farthest its centre may move: 800
    // pixels on a 480 wide screen allow -160 to 160. Without a picture the display's own size
    // stands in, and both offsets become 0.
    const int32_t hx = (w - context_.displayWidth()) >> 1;
    const int32_t hy = (h - context_.displayHeight()) >> 1;
    // A picture smaller than the screen gives a negative half. Without std::abs the lower bound
    // would exceed the upper one, which std::clamp does not permit.
    mapX_ = std::clamp(mapX_, -std::abs(hx), std::abs(hx));
    mapY_ = std::clamp(mapY_, -std::abs(hy), std::abs(hy));
}

void ScreenStates::update(const Frame& frame)
{
    // This runs before the state's own update because a volume key that takes effect clears the
    // key flags, and the state then does not react to the same press.
    applyVolumeKeys(frame.input);
    switch (current_) {
    case kMenus: updateMenus(frame); break;
    case kBoard: context_.flow().updateBoard(frame); break;
    case kNameEntry: updateNameEntry(frame.input); break;
    case kKeyBindings: updateKeyBindings(frame); break;
    case kOnlineWait: updateOnlineWait(frame); break;
    case kHeroInterlude: updateHeroInterlude(frame.input); break;
    case kMap: updateMap(frame); break;
    default: break;
    }
}

void ScreenStates::applyVolumeKeys(KeyState& keys)
{
    const bool up = keys.actions[kActionVolumeUp] != 0;
    const bool down = keys.actions[kActionVolumeDown] != 0;
    const DRef<SoundManager>& sounds = context_.sounds();
    // With no sound manager, or with sound switched off, the keys stay uncleared and go on to the
    // state.
    if (!(up || down) || !sounds || !sounds->enabled) {
        return;
    }
    // Up wins when both keys are down.
    const int32_t step = up ? 2 : -2;
    sounds->setMusicVolume(sounds->getMusicVolume() + step);
    sounds->setSfxVolume(sounds->getSfxVolume() + step);
    // held is asked rather than ensure, so a volume key does not build the settings screen. The
    // sliders take the volumes read back from the manager, not the sums passed to it.
    if (const DRef<GUIWidget>& settings = context_.screens().held(ScreenId::kSettings)) {
        setSliderValue(settings->findChild(widgetid::kSfxSlider, true), sounds->getSfxVolume());
        setSliderValue(settings->findChild(widgetid::kMusicSlider, true), sounds->getMusicVolume());
    }
    keys.clearKeyFlags();
}

void ScreenStates::updateMenus(const Frame& frame)
{
    // The flag is cleared once handled, or the menu music would start anew at each frame.
    if (GameLib::resumePending) {
        context_.sounds()->play(kMenuMusic, true, 0);
        GameLib::resumePending = 0;
    }
    commands::process(context_, frame);
}

void ScreenStates::updateOnlineWait(const Frame& frame)
{
    // The menus' commands are still processed during the wait, so the screens shown keep
    // responding; the table is polled after them in the same frame.
    updateMenus(frame);
    screens::pollOnlineTable(context_);
}

void ScreenStates::updateHeroInterlude(KeyState& keys)
{
    // The count in frames_[0] is advanced by paintHeroInterlude, so the interlude's length is
    // measured in painted frames, not in updates.
    if (keys.anyKey || keys.pointerPressed || frames_[0] >= kInterludeFrames) {
        keys.clearKeyFlags();
        enter(kMenus);
        // The hero pictures go after the state has changed: paintHeroInterlude, which ensures
        // them, no longer runs and does not load them back.
        context_.assets().drop(GameAssets::kHeroSet);
    }
}

void ScreenStates::updateMap(const Frame& frame)
{
    KeyState& keys = frame.input;
    // The map's soft keys lead on and to the shop; a back key opens the
    // in-game menu, whose CONTINUE comes back here.
    if (keys.actions[kActionSoftRight] && isBackKey(keys.lastKeyCode)) {
        // The map's bar is taken off first, so that the menu does not open on top of it.
        context_.popAllScreens();
        openInGameMenu();
        menuFromMap_ = true;
        // The state is kMenus by now, so neither the scrolling nor the map's commands may run for
        // this frame.
        return;
    }
    const bool up = keys.actions[kActionUp], down = keys.actions[kActionDown];
    const bool left = keys.actions[kActionLeft], right = keys.actions[kActionRight];
    if (up || down || left || right || keys.pointerPressed) {
        // One step serves both axes: an 800 pixel wide picture moves 10 pixels per update while a
        // key is held.
        const int32_t step = mapImage_ ? mapImage_->getWidth() / 80 : 0;
        if (up) {
            // The offset belongs to the picture, not to the view: looking up means moving the
            // picture down. One direction counts per frame, with up tested first and a drag last.
            mapY_ += step;
        } else if (down) {
            mapY_ -= step;
        } else if (left) {
            mapX_ += step;
        } else if (right) {
            mapX_ -= step;
        } else if (keys.pointerDragged) {
            // A drag moves the picture by the pointer's own movement since its previous position,
            // so the picture stays under the finger.
            mapX_ += keys.pointerX - keys.previousX;
            mapY_ += keys.pointerY - keys.previousY;
        }
        clampMap();
    }
    commands::process(context_, frame);
}

void ScreenStates::paint(const Frame& frame)
{
    switch (current_) {
    case kMenus:
    case kOnlineWait: context_.paintScreens(frame); break;
    case kBoard: context_.flow().paintBoard(frame); break;
    case kNameEntry: paintNameEntry(frame.graphics); break;
    case kKeyBindings:
        // The soft-key message box pushed by enterKeyBindings is painted first and the editor over
        // it.
        context_.paintScreens(frame);
        paintKeyBindings(frame.graphics);
        break;
    case kHeroInterlude: paintHeroInterlude(frame); break;
    case kMap: paintMap(frame); break;
    default: break;
    }
}

void ScreenStates::paintHeroInterlude(const Frame& frame)
{
    const DRef<DGraphics>& g = frame.graphics;
    const int32_t w = frame.width, h = frame.height;
    if (background_) {
        g->drawImageOpaque(background_, w / 2, h / 2, DGraphics::HCENTER | DGraphics::VCENTER, 0);
    }
    // The hero set is asked for at each paint and loaded when it is not there, since the state's
    // entry does not load it.
    const DRef<ImageManager>& heroImages = context_.assets().ensure(GameAssets::kHeroSet, true);
    const DRef<ImageManager>& glowImages = context_.assets().images(GameAssets::kGlowSet);
    const DRef<GUIImageSet> heroes = screenparts::imageSet(heroImages);
    MenuBuilders& kit = context_.kit();
    int32_t x = 0, y = 0;
    kit.heroPosition(heroes, 5, true, x, y);
    // drawAnimation returns the frame to draw next, which is stored for the following paint. Each
    // slot of frames_ belongs to one animation.
    setFrame(1, heroImages->drawAnimation(g, 5, x, y, frames_[1], 0, false, -1));
    kit.heroPosition(heroes, 0, false, x, y);
    // Slot 0 has to stay with this animation, as updateHeroInterlude compares it with
    // kInterludeFrames. The glow after it uses the same x and y and so lies over this hero.
    setFrame(0, heroImages->drawAnimation(g, 0, x, y, frames_[0], 0, false, -1));
    setFrame(2, glowImages->drawAnimation(g, 7, x, y, frames_[2], 0, false, -1));
}

void ScreenStates::paintMap(const Frame& frame)
{
    const DRef<DGraphics>& g = frame.graphics;
    const int32_t x = frame.width / 2 + mapX_;
    const int32_t y = frame.height / 2 + mapY_;
    if (mapImage_) {
        g->drawImageOpaque(mapImage_, x, y, DGraphics::HCENTER | DGraphics::VCENTER, 0);
    }
    // Only the first levels have animations of their own; beyond, the picture alone.
    const int32_t level = context_.flow().level();
    if (level >= 0 && level < kMapLevels) {
        const DRef<ImageManager>& mapImages = context_.assets().images(GameAssets::kMapSet);
        const DRef<ImageManager>& glowImages = context_.assets().images(GameAssets::kGlowSet);
        // The glow set holds two runs of kMapLevels animations, 8 to 37 and 38 to 67. Level 12
        // draws map animation 12 and glows 20 and 50. A larger kMapLevels would make the two runs
        // overlap.
        setFrame(0, mapImages->drawAnimation(g, level, x, y, frames_[0], 0, false, -1));
        setFrame(1, glowImages->drawAnimation(g, 8 + level, x, y, frames_[1], 0, false, -1));
        setFrame(2, glowImages->drawAnimation(g, 38 + level, x, y, frames_[2], 0, false, -1));
    }
    context_.paintScreens(frame);
}

void ScreenStates::suspend()
{
    // The level is left before the sounds pause: entering the menus starts their music, which
    // would otherwise begin after the pause and play on.
    leaveLevel();
    if (const DRef<SoundManager>& sounds = context_.sounds()) {
        sounds->pauseGroup(-1, false);
    }
}

void ScreenStates::resume()
{
    resumeSounds();
    // After a suspend that left the board the state is already kMenus, and this call does nothing.
    leaveLevel();
}

void ScreenStates::pauseLevel()
{
    resumeSounds();
    leaveLevel();
}

void ScreenStates::resumeSounds()
{
    if (const DRef<SoundManager>& sounds = context_.sounds()) {
        sounds->resumeGroup(-1, false);
    }
}

void ScreenStates::leaveLevel()
{
    LevelFlow& flow = context_.flow();
    // The test on current_ makes repeated calls harmless: the first one moves to kMenus, so the
    // later ones neither open the menu nor save again.
    if (current_ == kBoard && flow.playing()) {
        openInGameMenu();
        flow.saveBoard();
    }
}

void ScreenStates::openInGameMenu()
{
    // The game is marked as interrupted before the menu is asked for, because the registry's
    // builder chooses between the main and the in-game menu by the flow's inGame().
    context_.flow().interrupt();
    context_.resetKeys();
    // A menu already kept is not built or pushed here; after the map, leaveMap puts it back.
    if (!context_.screens().held(ScreenId::kMenu)) {
        context_.popScreen();
        context_.pushScreen(context_.screens().ensure(ScreenId::kMenu));
    }
    enter(kMenus);
    leaveMap();
    // Posted last, when the menu is sure to be held and the state has changed.
    context_.postToMenu(ACTION_MENU_ITEMS);
}

void ScreenStates::leaveMap()
{
    // The flag is cleared on the first call, so the menu is pushed once for each visit to the map.
    if (mapEntered_) {
        mapEntered_ = false;
        context_.pushScreen(context_.screens().held(ScreenId::kMenu));
    }
}

void ScreenStates::loadKeyBindings()
{
    // This must have run before the key bindings are entered, updated or painted, since those
    // methods use keyBindings_ without a test.
    keyBindings_ = newRef<CustomControls>(CustomControls::kBoardActions, context_.assets().fonts(), context_.texts());
    keyBindings_->init(GameLib::instance->getAppProperty(DString::fromLiteral(u"app.name")), context_.displayWidth(),
        context_.displayHeight());
    DRef<DintArray2d> table = keyBindings_->load();
    if (GameLib::canvas) {
        // Map 1 is the one that enterBoard selects; the menus stay on map 0.
        GameLib::canvas->setKeyMapping(1, table);
    }
}

void ScreenStates::release()
{
    // The keyboard is built again by the next name entry, but the editor comes back only through
    // loadKeyBindings.
    keyBindings_.release();
    letterKeyboard_.release();
    background_.release();
}

void ScreenStates::enterKeyBindings()
{
    keyBindings_->loadTexts();
    // A box without a message, there for its OK and BACK soft keys. updateKeyBindings pops it when
    // the editor ends, so each entry is matched by one pop.
    context_.pushScreen(context_.kit().createMessageBox(nullptr, u"OK", 0, u"BACK", 0));
}

void ScreenStates::updateKeyBindings(const Frame& frame)
{
    KeyState& keys = frame.input;
    // Taps on the soft-key corners stand for the soft keys.
    if (const DRef<ImageManager>& menuImages = context_.assets().images(GameAssets::kMenuSet);
        keys.pointerPressed && menuImages) {
        DRef<Animation> key = menuImages->animationAt(kLeftSoftKey);
        const int32_t w = key->drawnWidth, h = key->drawnHeight;
        const int32_t x = keys.pointerX, y = keys.pointerY;
        // The corners are as large as the drawn left soft key. With a 60 by 40 key on a 480 by 800
        // frame, a tap with y from 760 counts as left for x below 60 and as right for x above 420.
        if (y >= frame.height - h && (x < w || x > frame.width - w)) {
            keys.actions[x < w ? kActionSoftLeft : kActionSoftRight] = 1;
            keys.anyKey = 1;
            // No key code belongs to a tap, so the code of an earlier key must not go along with
            // it to the editor.
            keys.lastKeyCode = 0;
        }
    }
    if (keyBindings_->tick(keys) != CustomControls::kStay) {
        keys.clearKeyFlags();
        // The soft-key box goes before the menus are entered, leaving the screen from which the
        // bindings were opened on top. The music plays on, as previous_ is kKeyBindings.
        context_.popScreen();
        enter(kMenus);
    }
}

void ScreenStates::paintKeyBindings(const DRef<DGraphics>& g)
{
    keyBindings_->paint(g);
}

void ScreenStates::enterNameEntry()
{
    // The keyboard is built once and kept. The name and the two result flags are reset at each
    // entry, or the last visit's done would end the new one at once.
    if (!letterKeyboard_) {
        const PlayerRecords& records = context_.records();
        // The lambda holds a reference to the records, which must therefore outlive the keyboard;
        // in return the profile count is current whenever it is asked for.
        VirtualKeyboard::FromGame game {context_.texts(), context_.assets().images(GameAssets::kMenuSet),
            [&records] { return records.profileCount(); }};
        letterKeyboard_ = newRef<VirtualKeyboard>(
            context_.displayWidth(), context_.displayHeight(), context_.assets().fonts(), std::move(game));
        letterKeyboard_->nameLimit = kNameLimit;
        DRef<ImageFont> font = context_.assets().fonts()->font(FontSet::kGameFont);
        // The cell is sized to fit the text OK, the widest key it is measured by. If that is 20
        // pixels wide, the cell is 24 by 24, and on a display higher than 400 it becomes 48 by 36.
        int32_t cellWidth = font->stringWidth(DString::fromLiteral(u"OK")) + 4;
        int32_t cellHeight = cellWidth;
        if (context_.displayHeight() > 400) {
            cellWidth *= 2;
            cellHeight = cellHeight * 3 / 2;
        }
        letterKeyboard_->cellWidth = cellWidth;
        letterKeyboard_->cellHeight = cellHeight;
        letterKeyboard_->layout();
        // Centred after layout(), from the column count the keyboard then has: 9 columns of 48 on
        // a 480 wide display start at 24.
        letterKeyboard_->gridX = (context_.displayWidth() - cellWidth * letterKeyboard_->columns) / 2;
    }
    letterKeyboard_->name = DString::fromLiteral(u"");
    letterKeyboard_->done = 0;
    letterKeyboard_->back = 0;
}

void ScreenStates::updateNameEntry(KeyState& input)
{
    letterKeyboard_->handleInput(input);
    if (letterKeyboard_->done) {
        // add answers false when the player was added.
        if (!context_.records().profiles()->add(letterKeyboard_->name)) {
            context_.records().loadPlayer();
            // A profile list that is already built would not show the new player, so the action
            // for the list is posted. With no list kept there is nothing to refresh, and the
            // interrupted game is left alone.
            if (context_.screens().held(ScreenId::kProfiles)) {
                context_.flow().endInterruptedGame();
                context_.postAction(ACTION_PROFILES);
            }
        } else {
            // The name was not added. The box is pushed before the menus are entered, which pushes
            // nothing, so it stays on top.
            context_.pushScreen(context_.kit().createMessageBox(u"PROFILE_CREATED", u"OK", 0, nullptr, 0));
        }
        enter(kMenus);
    } else if (letterKeyboard_->back) {
        // Going back adds nobody; the typed name is dropped at the next entry.
        enter(kMenus);
    }
}

void ScreenStates::paintNameEntry(const DRef<DGraphics>& g)
{
    letterKeyboard_->paint(g, context_.kit().menuBackground());
}

// ------------------------------------------------------------------ commands

namespace {

void backToMenus(ScreenContext& context, const DRef<GUIAction>&, int32_t)
{
    context.states().enter(ScreenStates::kMenus);
}

}  // namespace

std::span<const CommandRow> commands::screenStates()
{
    // Static, because the returned span points to these rows and outlives the call.
    static constexpr CommandRow rows[] = {
        {ACTION_MENUS, 1, backToMenus},
    };
    return rows;
}
