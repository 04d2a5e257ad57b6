// Screens built on a context the test makes, over the default data but
// without a game: the assets they need loaded by hand, the device set by
// the test, and the registry that keeps them.
#include "src/Menu/game/GameFixture.h"

#include "src/Menu/screens/ModeScreens.h"
#include "src/Menu/game/ScreenContext.h"
#include "src/Menu/game/WidgetIds.h"

#include <string>
#include <vector>

namespace gametest {
namespace {

class MadeContextTest : public GameTest {
protected:
    // The screen of the fixture, the canvas's fonts, the menu and title sets
    // and the texts, builders over them.
    void SetUp() override
    {
        GameTest::SetUp();
        made.setDisplaySize(screenWidth, screenHeight);
        GameAssets& assets = made.assets();
        assets.setFonts(canvas().fonts());
        assets.loadTexts();
        assets.load(GameAssets::kMenuSet, false);
        assets.load(GameAssets::kAvatarSet, true);
        made.makeKit();
    }

    static std::u16string keyOf(const DRef<GUIWidget>& w)
    {
        return w && w->getText() && w->getText()->key ? std::u16string(w->getText()->key->view()) : u"";
    }

    KeyState keyState;
    ScreenContext made {keyState};
};

TEST_F(MadeContextTest, TheModeChoiceIsBuiltOnItForEitherDevice)
{
    struct Case {
        int32_t touchInput;
        const char16_t* leftKey;
    };
    // A touch screen chooses rows by tapping them: no OK label.
    for (const Case c : {Case {0, u"OK"}, Case {1, u""}}) {
        made.options().setDevice(0, c.touchInput);
        DRef<GUIWidget> screen = screens::createModeSelectScreen(made);
        EXPECT_EQ(c.leftKey, keyOf(screen->findChild(MenuBuilders::kLeftSoftKeyId, false))) << c.touchInput;
        EXPECT_EQ(u"BACK", keyOf(screen->findChild(MenuBuilders::kRightSoftKeyId, false)));
        std::vector<std::u16string> rowKeys;
        DRef<GUIWidget> panel = screen->findChild(widgetid::kMenuPanel, false);
        ASSERT_TRUE(panel);
        for (int32_t i = 0; i < panel->getChildren(0)->size(); ++i) {
            rowKeys.push_back(keyOf(DRef<GUIWidget>(panel->childAt(0, i))));
        }
        EXPECT_EQ((std::vector<std::u16string> {
                      u"PROGRESS_GAME", u"CLASSIC_GAME", u"ARCADE_GAME", u"PUZZLE_GAME", u"ANLIM_GAME"}),
            rowKeys);
    }
}

TEST_F(MadeContextTest, TheRegistryBuildsAKeptScreenOnceUntilItIsRebuiltOrDestroyed)
{
    ScreenRegistry& kept = made.screens();
    EXPECT_FALSE(kept.held(ScreenId::kRestartQuestion));
    const DRef<GUIWidget> first = kept.ensure(ScreenId::kRestartQuestion);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, kept.ensure(ScreenId::kRestartQuestion));
    EXPECT_EQ(first, kept.held(ScreenId::kRestartQuestion));
    const DRef<GUIWidget> second = kept.rebuild(ScreenId::kRestartQuestion);
    EXPECT_NE(first, second);
    EXPECT_EQ(second, kept.held(ScreenId::kRestartQuestion));
    kept.destroy(ScreenId::kRestartQuestion);
    EXPECT_FALSE(kept.held(ScreenId::kRestartQuestion));
    EXPECT_NE(second, kept.ensure(ScreenId::kRestartQuestion));
}

}  // namespace
}  // namespace gametest
