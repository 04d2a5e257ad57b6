// The profiles screen (one row per player, the current one in the white menu
// font, then ADD_PROFILE), the SELECT/DELETE menu that a player's row opens,
// and the step after the first run's sound question.
#include "src/Menu/game/ScreenContext.h"
#include "src/Menu/screens/ProfileScreens.h"

#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIGameLib.h"
#include "src/Menu/game/ActionCodes.h"
#include "src/Menu/game/GameCommands.h"
#include "src/Menu/builders/MenuBuilders.h"
#include "src/Menu/builders/GameSounds.h"
#include "src/Menu/records/Profiles.h"
#include "src/gamelib/MenuAnimations.h"
#include "src/gamelib/ScreenCanvas.h"

#include <algorithm>

namespace {

DRef<GUIAction> action(int32_t type, const DRef<DObject>& argument = nullptr, GUIActionCallback callback = nullptr)
{
    return newRef<GUIAction>(type, 0, argument, std::move(callback));
}

}  // namespace

DRef<GUIWidget> screens::createProfilesScreen(ScreenContext& context)
{
    const DRef<GUIWidget>& profileMenu = context.screens().ensure(ScreenId::kProfileMenu);
    DRef<Profiles> profiles = context.records().profiles();
    const int32_t n = profiles->count;
    // Without a player there is no way back: a name must be entered first.
    DRef<GUIWidget> screen = context.kit().createModalScreen(context.options().softKeys() ? u"OK" : nullptr,
        n > 0 ? u"BACK" : nullptr, nullptr, nullptr, kScreenTitle, false);
    if (n > 0) {
        screen->bindChainedAction(GUI_EVENT_SOFT_RIGHT, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    }
    DRef<GUIWidget> panel = context.kit().createMenuPanel(screen);
    for (int32_t i = 0; i < n; ++i) {
        // A row past the profile codes would post another command's code, so it posts none.
        DRef<GUIAction> choose;
        if (i < kActionProfileCount) {
            choose = action(ACTION_CHOOSE_PROFILE + i);
            choose->chain(action(GUI_ACTION_PUSH_SCREEN, profileMenu));
        }
        // Names are typed by players: shown as written, never read as markup.
        DRef<GUIWidget> row = context.kit().createMenuRow(i, nullptr, choose, GUIText::escape(profiles->getName(i)));
        if (i == profiles->getCurrent()) {
            row->getText()->setImageFont(screenparts::bitmapFont(*context.assets().fonts(), FontSet::kMenuWhiteFont));
        }
        panel->addChild(row);
    }
    // The left soft key, not the fire key, takes this row.
    DRef<GUIWidget> add = context.kit().createMenuRow(n + 1, u"ADD_PROFILE", action(ACTION_ADD_PROFILE));
    add->setAction(GUI_EVENT_FIRE, nullptr);
    add->bindChainedAction(GUI_EVENT_SOFT_LEFT, GUI_ACTION_SET_STATE, GUI_STATE_ACTIVATED, nullptr, nullptr)->soundId
        = kMenuSelectSound;
    panel->addChild(add);
    context.kit().finishMenuPanel(panel);
    const int32_t rowHeight = context.kit().menuAnimationHeight(kMenuRow);
    panel->setSize(context.displayWidth(),
        std::min((n + 2) * rowHeight, context.kit().wholeRowsHeight((5 * context.displayHeight()) >> 3)));
    return screen;
}

DRef<GUIWidget> screens::createProfileMenu(ScreenContext& context)
{
    DRef<GUIWidget> screen = context.kit().createModalScreen(nullptr, u"BACK", nullptr, nullptr, kScreenTitle, false);
    screen->bindChainedAction(GUI_EVENT_SOFT_RIGHT, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    DRef<GUIWidget> panel = context.kit().createMenuPanel(screen);
    // SELECT: the menu goes, the callback makes the chosen player current, the list is rebuilt.
    DRef<GUIAction> select = action(GUI_ACTION_POP_SCREEN);
    select->chain(action(GUI_ACTION_PUSH_SCREEN, nullptr,
        [&context](const DRef<GUIAction>& a) { return screens::onProfileSelected(context, a); }));
    select->chain(action(ACTION_PROFILES));
    panel->addChild(context.kit().createMenuRow(0, u"SELECT", select));
    DRef<GUIAction> remove = action(GUI_ACTION_POP_SCREEN);
    remove->chain(action(ACTION_DELETE_PROFILE));
    panel->addChild(context.kit().createMenuRow(1, u"DELETE", remove));
    context.kit().finishMenuPanel(panel);
    panel->setSize(context.displayWidth(), 3 * context.kit().menuAnimationHeight(kMenuRow));
    return screen;
}

bool screens::onProfileSelected(ScreenContext& context, const DRef<GUIAction>&)
{
    DRef<Profiles> profiles = context.records().profiles();
    const int32_t previous = profiles->getCurrent();
    profiles->setCurrent(context.records().chosenProfile());
    context.records().loadPlayer();
    // Choosing the current player again keeps the game that was interrupted.
    if (profiles->getCurrent() != previous) {
        context.flow().endInterruptedGame();
    }
    return false;
}

void screens::closeProfiles(ScreenContext& context)
{
    context.pushScreen(context.screens().held(ScreenId::kMenu));
    if (context.records().profileCount() == 0) {
        context.states().enter(ScreenStates::kNameEntry);
    }
}

// ------------------------------------------------------------------ commands

namespace {

void addProfile(ScreenContext& context, const DRef<GUIAction>&, int32_t)
{
    context.states().enter(ScreenStates::kNameEntry);
}

void chooseProfile(ScreenContext& context, const DRef<GUIAction>&, int32_t profile)
{
    context.records().chooseProfile(profile);
}

void openProfiles(ScreenContext& context, const DRef<GUIAction>&, int32_t)
{
    // The list is built afresh: the one shown goes off the stack for good.
    ScreenRegistry& kept = context.screens();
    if (const DRef<GUIWidget> shown = kept.held(ScreenId::kProfiles)) {
        context.closeScreen(shown);
        shown->dispose();
        kept.forget(ScreenId::kProfiles);
    }
    context.pushScreen(kept.rebuild(ScreenId::kProfiles));
    context.postToMenu(ACTION_MENU_ITEMS);
}

void deleteProfile(ScreenContext& context, const DRef<GUIAction>&, int32_t)
{
    if (context.records().profiles()->getCurrent() == context.records().chosenProfile()) {
        context.pushScreen(
            context.kit().createQuestion(u"CURRENT_PROFILE", ACTION_DELETE_PROFILE_CONFIRMED, -1, nullptr, nullptr));
    } else {
        context.postAction(ACTION_DELETE_PROFILE_CONFIRMED);
    }
}

void deleteProfileConfirmed(ScreenContext& context, const DRef<GUIAction>&, int32_t)
{
    const bool wasCurrent = context.records().profiles()->getCurrent() == context.records().chosenProfile();
    context.records().removeChosenProfile();
    if (wasCurrent) {
        context.flow().endInterruptedGame();
        context.records().loadPlayer();
    }
    context.postAction(ACTION_PROFILES);
}

}  // namespace

std::span<const CommandRow> commands::profiles()
{
    static constexpr CommandRow rows[] = {
        {ACTION_ADD_PROFILE, 1, addProfile},
        {ACTION_CHOOSE_PROFILE, kActionProfileCount, chooseProfile},
        {ACTION_PROFILES, 1, openProfiles},
        {ACTION_DELETE_PROFILE, 1, deleteProfile},
        {ACTION_DELETE_PROFILE_CONFIRMED, 1, deleteProfileConfirmed},
    };
    return rows;
}
