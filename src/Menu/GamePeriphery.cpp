// Screen states 4 (key bindings) and 2 (name entry) over the game
// library's key-binding editor and letter keyboard.
#include "src/Menu/ScreenStates.h"

#include "src/Menu/ActionCodes.h"
#include "src/Menu/GameCommands.h"
#include "src/Menu/MenuBuilders.h"
#include "src/Menu/Profiles.h"
#include "src/Menu/ScreenContext.h"
#include "src/gamelib/CustomControls.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/KeyState.h"
#include "src/gamelib/ScreenCanvas.h"
#include "src/gamelib/VirtualKeyboard.h"

namespace {

constexpr int32_t kNameLimit = 10;

}  // namespace

void ScreenStates::loadKeyBindings()
{
    keyBindings_ = newRef<CustomControls>(CustomControls::kBoardActions, context_.assets().fonts());
    keyBindings_->init(GameLib::instance->getAppProperty(DString::fromLiteral(u"app.name")), context_.screenWidth(),
        context_.screenHeight());
    // The stored bindings go to the canvas here, not when the editor opens. Without a canvas the
    // editor is still made ready.
    DRef<DintArray2d> table = keyBindings_->load();
    if (GameLib::canvas) {
        GameLib::canvas->setKeyMapping(1, table);
    }
}

void ScreenStates::release()
{
    // loadKeyBindings() has to run again before the key-binding state is entered, as its methods
    // use the editor unchecked. The letter keyboard is rebuilt by the next enterNameEntry().
    keyBindings_.release();
    letterKeyboard_.release();
    background_.release();
}

void ScreenStates::enterKeyBindings()
{
    keyBindings_->loadTexts();
    // The box has no text of its own and brings the OK and BACK labels. updateKeyBindings() pops
    // it on leaving, so this push and that pop belong together.
    context_.pushScreen(context_.kit().createMessageBox(nullptr, u"OK", 0, u"BACK", 0));
}

void ScreenStates::updateKeyBindings(const Frame& frame)
{
    KeyState& keys = frame.input;
    // Taps on the soft-key corners stand for the soft keys.
    if (const DRef<ImageManager>& menuImages = context_.assets().images(GameAssets::kMenuSet);
        keys.pointerPressed && menuImages) {
        DRef<Animation> key = menuImages->animationAt(13);
        const int32_t w = key->drawnWidth, h = key->drawnHeight;
        const int32_t x = keys.pointerX, y = keys.pointerY;
        // On a 240 by 320 screen with a 50 by 20 key picture, a tap counts from y 300 down: left
        // for x below 50, right for x above 190.
        if (y >= frame.height - h && (x < w || x > frame.width - w)) {
            // The tap is written into the key flags before tick() reads them, so the editor sees
            // it as a soft key. The key code is zeroed so that one from an earlier key does not go
            // along with it.
            keys.actions[x < w ? kActionSoftLeft : kActionSoftRight] = 1;
            keys.anyKey = 1;
            keys.lastKeyCode = 0;
        }
    }
    if (keyBindings_->tick(keys) != CustomControls::kStay) {
        // Cleared before the state changes, so the press that closed the editor does not act on
        // the menus as well.
        keys.clearFlags();
        context_.popScreen();
        setScreen(kMenus);
    }
}

void ScreenStates::paintKeyBindings(const DRef<DGraphics>& g)
{
    keyBindings_->paint(g);
}

void ScreenStates::enterNameEntry()
{
    // The keyboard is kept between visits, so its cells are measured once; the name and the two
    // flags are reset on each entry.
    if (!letterKeyboard_) {
        letterKeyboard_
            = newRef<VirtualKeyboard>(context_.screenWidth(), context_.screenHeight(), context_.assets().fonts());
        letterKeyboard_->nameLimit = kNameLimit;
        DRef<ImageFont> font = context_.assets().fonts()->font(4);
        int32_t cellWidth = font->stringWidth(DString::fromLiteral(u"OK")) + 4;
        // Taken before the width is doubled. If OK is 16 wide, the cell is 20 by 20, and on a
        // screen higher than 400 it becomes 40 by 30.
        int32_t cellHeight = cellWidth;
        if (context_.screenHeight() > 400) {
            cellWidth *= 2;
            cellHeight = cellHeight * 3 / 2;
        }
        letterKeyboard_->cellWidth = cellWidth;
        letterKeyboard_->cellHeight = cellHeight;
        letterKeyboard_->layout();
        letterKeyboard_->layout();
        // Centres the grid once the layout is done: 10 columns of 20 on a 240 wide screen start at
        // x 20.
        letterKeyboard_->gridX = (context_.screenWidth() - cellWidth * letterKeyboard_->columns) / 2;
    }
    letterKeyboard_->name = DString::fromLiteral(u"");
    // Both flags may still be set from the last visit, and updateNameEntry() would then leave at
    // once.
    letterKeyboard_->done = 0;
    letterKeyboard_->back = 0;
}

void ScreenStates::updateNameEntry(KeyState& input)
{
    letterKeyboard_->handleInput(input);
    if (letterKeyboard_->done) {
        // add answers false when the player was added.
        if (!Profiles::getInstance()->add(letterKeyboard_->name)) {
            context_.records().loadPlayer();
            if (context_.screens().held(ScreenId::kProfiles)) {
                context_.flow().endInterruptedGame();
                context_.postAction(ACTION_PROFILES);
            }
        } else {
            // The name was not added, so no record is loaded. The box is pushed and the state
            // still goes back to the menus.
            context_.pushScreen(context_.kit().createMessageBox(u"PROFILE_CREATED", u"OK", 0, nullptr, 0));
        }
        setScreen(kMenus);
    } else if (letterKeyboard_->back) {
        setScreen(kMenus);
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
    context.states().setScreen(ScreenStates::kMenus);
}

}  // namespace

std::span<const CommandRow> commands::periphery()
{
    // Static because the returned span points into this array, which has to outlive the call.
    static constexpr CommandRow rows[] = {
        {ACTION_MENUS, 1, backToMenus},
    };
    return rows;
}
