// The one place each kept screen is built: a builder per screen name.
#include "src/Menu/game/ScreenRegistry.h"

#include "src/Menu/screens/DialogScreens.h"
#include "src/Menu/screens/LevelScreens.h"
#include "src/Menu/screens/MenuScreens.h"
#include "src/Menu/screens/ModeScreens.h"
#include "src/Menu/screens/ProfileScreens.h"
#include "src/Menu/screens/SettingsScreens.h"
#include "src/Menu/screens/ShopScreen.h"
#include "src/Menu/game/ScreenContext.h"

#include <iterator>

namespace {

using Builder = DRef<GUIWidget> (*)(ScreenContext& context);

// The main menu is built before a game runs; a menu first needed while
// one is interrupted is the in-game menu.
DRef<GUIWidget> menu(ScreenContext& context)
{
    return screens::createMainMenu(context, context.flow().inGame());
}

struct BuilderRow {
    ScreenId id;
    Builder build;
};

// Row i builds the screen of id i.
constexpr BuilderRow kBuilders[] = {
    {ScreenId::kMenu, menu},
    {ScreenId::kSettings, screens::createSettingsScreen},
    {ScreenId::kProfiles, screens::createProfilesScreen},
    {ScreenId::kProfileMenu, screens::createProfileMenu},
    {ScreenId::kLevelStart, screens::createStartScreen},
    {ScreenId::kLevelResult, screens::createLevelResultScreen},
    {ScreenId::kRestartQuestion, screens::createRestartQuestion},
    {ScreenId::kHeroDialog, screens::createDialogScreen},
    {ScreenId::kMapBar, screens::createMapBar},
    {ScreenId::kShop, screens::createShop},
};

// A row missing or out of place would build the wrong screen, or none, at
// its first use: the table is checked as it compiles. (Whether a builder is
// null cannot be asked here: sanitizer builds do not take a function's
// address as a constant.)
constexpr bool everyScreenInItsRow()
{
    static_assert(std::size(kBuilders) == size_t(ScreenId::kCount), "one builder row per screen");
    for (size_t i = 0; i < std::size(kBuilders); ++i) {
        if (size_t(kBuilders[i].id) != i) {
            throw "row i of the builders must build the screen of id i";
        }
    }
    return true;
}
static_assert(everyScreenInItsRow());

Builder builderOf(ScreenId id)
{
    return kBuilders[int32_t(id)].build;
}

}  // namespace

const DRef<GUIWidget>& ScreenRegistry::ensure(ScreenId id)
{
    DRef<GUIWidget>& screen = held_[int32_t(id)];
    if (!screen) {
        screen = builderOf(id)(context_);
    }
    return screen;
}

const DRef<GUIWidget>& ScreenRegistry::rebuild(ScreenId id)
{
    DRef<GUIWidget> built = builderOf(id)(context_);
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
