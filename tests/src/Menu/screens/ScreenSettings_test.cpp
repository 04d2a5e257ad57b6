// The settings screen, the about screen and the screen of further games on
// the default data, driven with keys through the game's frame.
#include "src/Menu/game/WidgetIds.h"
#include "ScreenFixture.h"

#include "platform/Shell.h"
#include "projects/guilib/GUIModalScreen.h"
#include "projects/guilib/GUISlider.h"
#include "src/Menu/game/ActionCodes.h"
#include "src/Menu/builders/MenuBuilders.h"
#include "src/Menu/records/ProfileConfig.h"
#include "src/gamelib/MoreGames.h"
#include "src/Menu/screens/SettingsScreens.h"
#include "src/gamelib/MenuAnimations.h"

#include <string>
#include <vector>

namespace {

using namespace gametest;

// Builds settings, about and further-games screens through their factory functions and checks what
// keys, taps and state changes do to them. Each test first starts the game in its menus and sets
// the options and volumes it needs, and only then creates the screen, whose first state is made
// from them. After that it shows the screen where input is needed, acts on it, and compares the
// widgets with the sound manager, the options or a freshly loaded configuration. The last test
// shows nothing and reads the engine's action queue directly.
class SettingsTest : public KeyedScreenTest {
protected:
    // Reads the direct children in group 0 in their stored order, so comparing the result with a
    // list of ids checks the order of the rows as well as which are shown.
    static std::vector<int32_t> visibleIds(const DRef<GUIWidget>& list)
    {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < list->getChildren(0)->size(); ++i) {
            if (list->childAt(0, i)->hasState(GUI_STATE_VISIBLE)) {
                ids.push_back(list->childAt(0, i)->id);
            }
        }
        return ids;
    }
    // Searches below the direct children, because the sliders sit inside the menu panel and not
    // straight under the screen.
    DRef<GUISlider> slider(const DRef<GUIWidget>& screen, int32_t id)
    {
        return dynamicRefCast<GUISlider>(screen->findChild(id, true));
    }
};

TEST_F(SettingsTest, RowsAndHeightFollowTheTouchScreen)
{
    ScreenContext& g = startInMenus();
    const int32_t h = g.kit().menuAnimationHeight(kMenuRow);
    struct Case {
        bool touch;
        std::vector<int32_t> rows;
        int32_t height;
    };
    // The list is one row height taller than its visible rows: three rows give 4 * h and four give
    // 5 * h, so the pointer row adds exactly one h.
    const Case cases[] = {
        {false, {widgetid::kSoundRow, widgetid::kSfxSlider, widgetid::kMusicSlider}, 4 * h},
        {true, {widgetid::kSoundRow, widgetid::kSfxSlider, widgetid::kMusicSlider, widgetid::kPointerRow}, 5 * h},
    };
    for (const Case& c : cases) {
        // Set before the screen is created, as the rows and the height are read right after
        // creation with no frame run in between.
        g.options().setTouchScreen(c.touch);
        DRef<GUIWidget> screen = screens::createSettingsScreen(g);
        DRef<GUIWidget> list = screen->findChild(widgetid::kMenuPanel, false);
        ASSERT_TRUE(list);
        EXPECT_EQ(c.rows, visibleIds(list)) << c.touch;
        EXPECT_EQ(c.height, list->getBounds().height) << c.touch;
        // Rows stack from the top of the list by the row height.
        EXPECT_EQ(h,
            list->findChild(widgetid::kSfxSlider, false)->getBounds().y
                - list->findChild(widgetid::kSoundRow, false)->getBounds().y);
        // The keys reach each row shown (the sliders while the sound is on), and no hidden one.
        sounds()->enabled = true;
        show(screen);
        for (int32_t id : c.rows) {
            EXPECT_TRUE(focusRow(screen, id)) << c.touch << " " << id;
        }
        if (!c.touch) {
            EXPECT_FALSE(focusRow(screen, widgetid::kPointerRow));
        }
        // Takes this case's screen down so that the next case shows its own on an empty stack.
        GUIEngine::getInstance()->popAllScreens();
    }
}

TEST_F(SettingsTest, SoundRowSwitchesTextSlidersAndMusic)
{
    ScreenContext& g = startInMenus();
    // Off before the screen exists, so the first checks cover the state it is created with, not
    // one reached by a key.
    sounds()->enabled = false;
    DRef<GUIWidget> screen = screens::createSettingsScreen(g);
    show(screen);
    DRef<GUIWidget> soundRow = screen->findChild(widgetid::kSoundRow, true);
    EXPECT_EQ(u"SOUND_OFF", keyOf(soundRow));
    EXPECT_FALSE(slider(screen, widgetid::kSfxSlider)->hasState(GUI_STATE_ENABLED));
    EXPECT_FALSE(slider(screen, widgetid::kMusicSlider)->hasState(GUI_STATE_ENABLED));
    // The first visible row has the focus: fire switches the sound on.
    ASSERT_TRUE(soundRow->hasState(GUI_STATE_FOCUSED));
    press(kFire);
    EXPECT_TRUE(sounds()->enabled);
    EXPECT_EQ(u"SOUND_ON", keyOf(soundRow));
    EXPECT_TRUE(slider(screen, widgetid::kSfxSlider)->hasState(GUI_STATE_ENABLED));
    EXPECT_TRUE(slider(screen, widgetid::kMusicSlider)->hasState(GUI_STATE_ENABLED));
    // Sound 2 has to start and stop with the switch, which shows that the row acts on playback at
    // once and not just on the flag.
    EXPECT_TRUE(sounds()->isPlaying(2));
    // No refocusing here: the row must keep the focus through the first switch for this press to
    // reach it.
    press(kFire);
    EXPECT_FALSE(sounds()->enabled);
    EXPECT_EQ(u"SOUND_OFF", keyOf(soundRow));
    EXPECT_FALSE(slider(screen, widgetid::kSfxSlider)->hasState(GUI_STATE_ENABLED));
    EXPECT_FALSE(sounds()->isPlaying(2));
}

TEST_F(SettingsTest, SlidersMoveInStepsOfEightAndLeavingSavesTheVolumes)
{
    ScreenContext& g = startInMenus();
    // The sliders are enabled only while the sound is on, and they need that to take the focus.
    sounds()->enabled = true;
    sounds()->setSfxVolume(56);
    sounds()->setMusicVolume(16);
    DRef<GUIWidget> screen = screens::createSettingsScreen(g);
    show(screen);
    DRef<GUISlider> sfx = slider(screen, widgetid::kSfxSlider), music = slider(screen, widgetid::kMusicSlider);
    EXPECT_EQ(56, sfx->value);
    EXPECT_EQ(16, music->value);
    ASSERT_TRUE(focusRow(screen, widgetid::kSfxSlider));
    // One step down, 56 - 8 = 48, which must reach the sound manager at once, before the screen is
    // left.
    press(kLeft);
    EXPECT_EQ(48, sfx->value);
    EXPECT_EQ(48, sounds()->getSfxVolume());
    ASSERT_TRUE(focusRow(screen, widgetid::kMusicSlider));
    // From 16 the presses give 8, 0 and 0 again: the third one meets the lower end and must not go
    // below it.
    for (int i = 0; i < 3; ++i) {
        press(kLeft);
    }
    EXPECT_EQ(0, music->value);
    // One step up from 0 gives 8, so the surplus press to the left has left nothing behind to make
    // up for.
    press(kRight);
    EXPECT_EQ(8, sounds()->getMusicVolume());
    // BACK leaves the screen and writes the configuration.
    press(kSoftRight);
    EXPECT_NE(screen, top());
    // A new object loaded from the store, so the values below can only come from what was written.
    ProfileConfig stored;
    ASSERT_EQ(ProfileConfig::Stored::kRead, stored.load());
    EXPECT_EQ(48, stored.sfxVolume);
    EXPECT_EQ(8, stored.musicVolume);
}

TEST_F(SettingsTest, PointerRowWrapsAndSavesEachStep)
{
    ScreenContext& g = startInMenus();
    g.options().setTouchScreen(true);
    g.options().setPointerMode(0);
    DRef<GUIWidget> screen = screens::createSettingsScreen(g);
    show(screen);
    DRef<GUIWidget> row = screen->findChild(widgetid::kPointerRow, true);
    EXPECT_EQ(u"MOUSE0", keyOf(row));
    ASSERT_TRUE(focusRow(screen, widgetid::kPointerRow));
    // Left from 0 wraps to 1, right from 1 wraps to 0, fire steps on.
    struct Step {
        int32_t key;
        int32_t mode;
    };
    // The steps build on each other, the mode going 0, 1, 0, 1, so their order matters.
    for (const Step& s : {Step {kLeft, 1}, Step {kRight, 0}, Step {kFire, 1}}) {
        press(s.key);
        EXPECT_EQ(s.mode, g.options().pointerMode()) << s.key;
        EXPECT_EQ(s.mode ? u"MOUSE1" : u"MOUSE0", keyOf(row)) << s.key;
        // Loaded while the screen is still up: this row saves at every step, without waiting for
        // BACK.
        ProfileConfig stored;
        ASSERT_EQ(ProfileConfig::Stored::kRead, stored.load());
        EXPECT_EQ(s.mode, stored.pointerMode) << s.key;
    }
}

TEST_F(SettingsTest, TappingThePointerRowsArrowGivesThatRowTheNextKey)
{
    ScreenContext& g = startInMenus();
    g.options().setTouchScreen(true);
    g.options().setPointerMode(0);
    sounds()->enabled = true;
    // Well above 0, so that a left key reaching the slider by mistake would show as 24 and not be
    // hidden by the lower end.
    sounds()->setSfxVolume(32);
    DRef<GUIWidget> screen = screens::createSettingsScreen(g);
    show(screen);
    DRef<GUISlider> sfx = slider(screen, widgetid::kSfxSlider);
    ASSERT_TRUE(focusRow(screen, widgetid::kSfxSlider));
    DRef<GUIWidget> row = screen->findChild(widgetid::kPointerRow, true);
    // The arrows are the row's decoration, left then right; with two modes
    // either one steps from 0 to 1.
    for (int32_t arrow : {0, 1}) {
        touch(row->childAt(1, arrow));
        EXPECT_EQ(1, g.options().pointerMode()) << arrow;
        EXPECT_TRUE(row->hasState(GUI_STATE_FOCUSED)) << arrow;
        EXPECT_FALSE(sfx->hasState(GUI_STATE_FOCUSED)) << arrow;
        // The next key changes the row that was tapped, not the slider.
        press(kLeft);
        // Left from 1 gives 0, which also puts the mode back for the second arrow.
        EXPECT_EQ(0, g.options().pointerMode()) << arrow;
        EXPECT_EQ(32, sfx->value) << arrow;
        // Moves the focus away again, so the second arrow has to win it back by itself.
        ASSERT_TRUE(focusRow(screen, widgetid::kSfxSlider));
    }
}

TEST_F(SettingsTest, AboutSiteOpensTheVendorAddressThenEndsTheGame)
{
    ScreenContext& g = startInMenus();
    std::vector<std::string> opened;
    // Records the address instead of opening it and reports success. It refers to the local
    // vector, so it must be removed before that goes out of scope.
    platform::setUrlOpenerForTest([&](const std::string& u) {
        opened.push_back(u);
        return true;
    });
    DRef<GUIModalScreen> about = dynamicRefCast<GUIModalScreen>(screens::createAboutScreen(g));
    ASSERT_TRUE(about);
    EXPECT_EQ(u"SITE", keyOf(about->getFirstPartWidget()));
    show(about);
    press(kSoftLeft);
    platform::setUrlOpenerForTest(nullptr);
    const std::string vendor = g.options().urls()->getString(str(u"VENDOR_URL"))->toPlatformText();
    // Comparing whole vectors also proves that the address was opened exactly once.
    EXPECT_EQ(std::vector<std::string> {vendor}, opened);
    EXPECT_EQ(0, app->alive);
}

TEST_F(SettingsTest, AboutWithoutTheSiteOptionHasNoLeftKey)
{
    ScreenContext& g = startInMenus();
    g.options().setNoAboutUrl(true);
    DRef<GUIModalScreen> about = dynamicRefCast<GUIModalScreen>(screens::createAboutScreen(g));
    DRef<GUIWidget> left = about->getFirstPartWidget();
    // The left key's widget still exists without the option, but it has neither text nor
    // animation.
    EXPECT_EQ(u"", keyOf(left));
    EXPECT_TRUE(left->animationEntries.empty());
    show(about);
    // The same key that ends the game when SITE is offered must do nothing here.
    press(kSoftLeft);
    EXPECT_EQ(1, app->alive);
}

TEST_F(SettingsTest, EachFurtherGamePostsItsAddress)
{
    ScreenContext& g = startInMenus();
    DRef<GUIWidget> screen = screens::createMoreGamesScreen(g);
    DRef<MoreGames> games = MoreGames::getInstance();
    // With an empty catalogue the loop below would check nothing and still pass.
    ASSERT_GT(games->getCount(), 0);
    // The catalogue panel is the screen's child that holds one row per game.
    DRef<GUIWidget> panel;
    for (int32_t i = 0; i < screen->getChildren(0)->size(); ++i) {
        if (screen->childAt(0, i)->getChildren(0)->size() == games->getCount()) {
            panel = screen->childAt(0, i);
        }
    }
    ASSERT_TRUE(panel);
    DRef<GUIEngine> engine = GUIEngine::getInstance();
    for (int32_t j = 0; j < games->getCount(); ++j) {
        DRef<GUIWidget> row = panel->childAt(0, j);
        // Setting the state directly stands in for a key or tap, so the screen need not be shown
        // or the row focused.
        row->setState(GUI_STATE_ACTIVATED, true);
        DRef<DString> url = games->getUrl(j);
        DRef<GUIAction> posted;
        // Empties the queue for each row, so an action left by one game cannot be taken for the
        // next one's. The actions are only looked at, not carried out.
        while (DRef<GUIAction> a = engine->nextAction()) {
            if (a->type == ACTION_OPEN_URL) {
                posted = a;
            }
        }
        // Holds both ways: a game with an address must post the action, and one without must not.
        ASSERT_EQ(bool(url), bool(posted)) << j;
        if (url) {
            EXPECT_TRUE(url->equals(dynamicRefCast<DString>(posted->getHeldObject()))) << j;
        }
    }
    screens::releaseMoreGames();
}

}  // namespace
