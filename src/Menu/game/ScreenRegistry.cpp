// The one place each kept screen is built: a builder per screen name, in
// the order of ScreenId.
#include "src/Menu/game/ScreenRegistry.h"

#include "src/Menu/screens/DialogScreens.h"
#include "src/Menu/screens/LevelScreens.h"
#include "src/Menu/screens/MenuScreens.h"
#include "src/Menu/screens/ModeScreens.h"
#include "src/Menu/screens/ProfileScreens.h"
#include "src/Menu/screens/SettingsScreens.h"
#include "src/Menu/screens/ShopScreen.h"
#include "src/Menu/game/ScreenContext.h"

namespace {

using Builder = DRef<GUIWidget> (*)(ScreenContext& context);

// The main menu is built before a game runs; a menu first needed while
// one is interrupted is the in-game menu.
DRef<GUIWidget> menu(ScreenContext& context)
{
    return screens::createMainMenu(context, context.flow().inGame());
}

constexpr Builder kBuilders[int32_t(ScreenId::kCount)] = {
    menu,
    screens::createSettingsScreen,
    screens::createProfilesScreen,
    screens::createProfileMenu,
    screens::createStartScreen,
    screens::createLevelResultScreen,
    screens::createRestartQuestion,
    screens::createDialogScreen,
    screens::createMapBar,
    screens::createShop,
};

}  // namespace

const DRef<GUIWidget>& ScreenRegistry::ensure(ScreenId id)
{
    DRef<GUIWidget>& screen = held_[int32_t(id)];
    if (!screen) {
        screen = kBuilders[int32_t(id)](context_);
    }
    return screen;
}

const DRef<GUIWidget>& ScreenRegistry::rebuild(ScreenId id)
{
    DRef<GUIWidget> built = kBuilders[int32_t(id)](context_);
    held_[int32_t(id)] = built;
    return held_[int32_t(id)];
}

void ScreenRegistry::destroy(ScreenId id)
{
    if (DRef<GUIWidget> screen = held_[int32_t(id)]) {
        screen->destroy();
    }
    forget(id);
}

void ScreenRegistry::forgetAll()
{
    for (DRef<GUIWidget>& screen : held_) {
        screen.release();
    }
}
