// The screens that lead from the menus to a level: the mode choice, the level
// choice of the current mode and the soft-key bar over the progress map.
#include "src/Menu/game/ScreenContext.h"
#include "src/Menu/game/WidgetIds.h"
#include "src/Menu/screens/DialogScreens.h"
#include "src/Menu/screens/LevelScreens.h"
#include "src/Menu/screens/ModeScreens.h"
#include "src/Menu/screens/ShopScreen.h"

#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/Ordinary.h"
#include "projects/guilib/GUIEngine.h"
#include "src/Menu/game/ActionCodes.h"
#include "src/Menu/game/GameCommands.h"
#include "src/Menu/builders/MenuBuilders.h"
#include "src/Menu/builders/GameSounds.h"
#include "src/gamelib/MenuAnimations.h"
#include "src/gamelib/ScreenCanvas.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

using screenparts::command;
using screenparts::lit;
using namespace widgetid;

// Touch devices choose rows by tapping them: no OK label there.
const char16_t* chooseLabel(ScreenContext& context)
{
    return context.options().touchInput() == 1 ? nullptr : u"OK";
}

}  // namespace

DRef<GUIWidget> screens::createModeSelectScreen(ScreenContext& context)
{
    DRef<GUIWidget> screen
        = context.kit().createModalScreen(chooseLabel(context), u"BACK", nullptr, nullptr, kScreenTitle, false);
    screen->bindChainedAction(GUI_EVENT_SOFT_RIGHT, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    DRef<GUIWidget> panel = context.kit().createMenuPanel(screen, kMenuPanel);
    int32_t index = 0;
    for (const GameModeRow& mode : gamemodes::kRows) {
        if (!mode.inModeChoice) {
            continue;
        }
        DRef<GUIWidget> row
            = panel->addChild(context.kit().createMenuRow(index++, mode.name, command(modeCommand(mode.mode))));
        if (mode.mode == kModeProgress) {
            // The story mode stands out in the white menu font.
            if (DRef<GUIFont> white = dynamicRefCast<GUIFont>(context.engine()->getToken(lit(u"%FONT_MENU_WHITE%")))) {
                row->getText()->setFont(white);
            }
        }
    }
    context.kit().finishMenuPanel(panel);
    return screen;
}

DRef<GUIWidget> screens::createLevelSelectScreen(ScreenContext& context)
{
    DRef<GUIWidget> screen;
    ordinary([&] {
        screen = context.kit().createModalScreen(chooseLabel(context), u"BACK", nullptr, nullptr, kScreenTitle, false);
        screen->bindChainedAction(GUI_EVENT_SOFT_RIGHT, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
        screen->bindChainedAction(GUI_EVENT_SHOW, ACTION_LEVEL_LIST_SHOWN, 0, nullptr, nullptr);

        // The list pages while the pointer is held, bound once its rows stand.
        DRef<GUIWidget> panel = context.kit().createMenuPanel(screen, kLevelList, false);
        // A second drag binding: the list moves further than the pointer.
        panel->bindChainedAction(GUI_EVENT_DRAG, GUI_ACTION_DRAG_SCROLL, 0, nullptr, nullptr);

        // The label keeps the language of the moment the list is built.
        DRef<DString> label = context.assets().text(lit(u"LEVEL")) + u" ";
        const int32_t count = gamemodes::known(context.flow().mode()) ? context.flow().count(context.flow().mode()) : 0;
        for (int32_t i = 0; i < count; ++i) {
            // A level beyond the choice range would post another command's code.
            DRef<GUIAction> choose = i < kActionLevelCount ? command(ACTION_CHOOSE_LEVEL + i) : nullptr;
            DRef<GUIWidget> row = context.kit().createMenuRow(i, nullptr, choose, label + DInteger::toString(i + 1));
            if (!choose) {
                row->setAction(GUI_EVENT_STATE_SET + 3, nullptr);
            }
            row->id = kFirstLevelRow + i;
            panel->addChild(row);
        }

        // An empty list raises here: the screen stays as it is, without focus.
        context.kit().finishMenuPanel(panel);
        panel->bindChainedAction(GUI_EVENT_POINTER, GUI_ACTION_SCROLLBAR_TRACK, 0, nullptr, nullptr);
    });
    return screen;
}

DRef<GUIWidget> screens::createMapBar(ScreenContext& context)
{
    // No title and no background: the map beneath stays visible.
    DRef<GUIWidget> bar = context.kit().createModalScreen(u"PLAY", u"SHOP", nullptr, nullptr, -1, true);
    bar->horizontalScrolling = false;
    bar->verticalScrolling = false;
    screens::bindShopKey(context, bar, false);
    bar->bindChainedAction(GUI_EVENT_SHOW, ACTION_CALLBACK_ONLY, 0, nullptr,
        [&context](const DRef<GUIAction>& action) { return screens::onMapPlay(context, action); });
    for (int32_t kind : {GUI_EVENT_DOWN, GUI_EVENT_UP}) {
        if (DRef<GUIAction> move = bar->getAction(kind)) {
            move->soundId = -1;
        }
    }
    bar->bindAction(GUI_EVENT_FIRE, GUI_ACTION_SEND_EVENT, GUI_EVENT_SOFT_LEFT, nullptr, nullptr);
    return bar;
}

void screens::dropMapScreens(ScreenContext& context)
{
    ScreenRegistry& kept = context.screens();
    if (!kept.held(ScreenId::kMapBar)) {
        return;
    }
    kept.destroy(ScreenId::kShop);
    kept.destroy(ScreenId::kMapBar);
}

bool screens::onMapPlay(ScreenContext& context, const DRef<GUIAction>&)
{
    const DRef<GUIWidget> bar = context.screens().held(ScreenId::kMapBar);
    if (!bar) {
        return false;
    }
    context.sounds()->playSound(kMapPointSound, 0);
    // Both keys leave the map state while pushing their screen. The bindings
    // are made afresh on every entry, so each key posts its leave once.
    bar->bindAction(GUI_EVENT_SOFT_LEFT, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    bar->bindChainedAction(GUI_EVENT_SOFT_LEFT, ACTION_LEAVE_MAP, 0, nullptr, nullptr);
    screens::bindShopKey(context, bar, true);

    DRef<GUIWidget> next;
    if (context.dialogs().choose(context.dialogs().find(context.flow().level(), true))) {
        next = context.screens().ensure(ScreenId::kHeroDialog);
    } else {
        next = context.screens().ensure(ScreenId::kLevelStart);
    }
    bar->bindChainedAction(GUI_EVENT_SOFT_LEFT, GUI_ACTION_PUSH_SCREEN, 0, next, nullptr);
    return false;
}

// ------------------------------------------------------------------ commands

namespace {

using commands::need;

// Each mode's command, whose code names the mode.
void chooseMode(ScreenContext& context, const DRef<GUIAction>& action, int32_t)
{
    const int32_t mode = gamemodes::modeOfCommand(action->type);
    if (!gamemodes::known(mode)) {
        return;
    }
    // The mode choice goes before the question or the level comes up; a
    // mode of a menu row of its own leaves the menu.
    if (gamemodes::row(mode).inModeChoice) {
        context.popScreen();
    }
    context.flow().askNewOrContinue(mode);
}

void chooseLevel(ScreenContext& context, const DRef<GUIAction>&, int32_t level)
{
    context.flow().chooseLevel(level);
}

void levelListShown(ScreenContext& context, const DRef<GUIAction>& action, int32_t)
{
    DRef<GUIWidget> list = need(need(action->getTargetWidget())->findChild(kLevelList, false));
    const int32_t mode = context.flow().mode();
    const int32_t reached = gamemodes::known(mode) ? context.flow().reached(mode) : 0;
    // Two players have every level open from the start; they begin at the first.
    const int32_t focused = mode == kModeHotSeat ? 0 : reached;
    DRef<GUIWidget> row = list->findChild(kFirstLevelRow, false);
    for (int32_t i = 0; row; ++i) {
        if (i == 0 || i <= reached) {
            row->setState(GUI_STATE_ENABLED, true);
            if (i == focused) {
                row->setFocused(true);
            }
        } else {
            // The focus may rest on a locked level, which cannot be chosen.
            row->setState(GUI_STATE_ENABLED, false);
            row->focusableWhileDisabled = true;
        }
        row = list->findChild(kFirstLevelRow + i + 1, false);
    }
}

void leaveMap(ScreenContext& context, const DRef<GUIAction>&, int32_t)
{
    // Loaded again on the next entry to the map.
    context.states().forgetMapImage();
    context.states().enter(ScreenStates::kMenus);
}

}  // namespace

std::span<const CommandRow> commands::modes()
{
    static constexpr CommandRow others[] = {
        {ACTION_CHOOSE_LEVEL, kActionLevelCount, chooseLevel},
        {ACTION_LEVEL_LIST_SHOWN, 1, levelListShown},
        {ACTION_LEAVE_MAP, 1, leaveMap},
    };
    // A row for each mode's command, the code its mode's row carries.
    static constexpr auto rows = [] {
        std::array<CommandRow, kGameModes + std::size(others)> all {};
        for (const GameModeRow& mode : gamemodes::kRows) {
            all[mode.mode] = {mode.command, 1, chooseMode};
        }
        std::copy(std::begin(others), std::end(others), all.begin() + kGameModes);
        return all;
    }();
    return rows;
}
