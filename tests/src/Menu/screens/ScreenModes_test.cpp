// The mode choice, the level choice of a mode and the bar over the map.
#include "src/Menu/game/WidgetIds.h"
#include "src/Menu/screens/ModeScreenFixture.h"
#include "src/Menu/screens/ModeScreens.h"
#include "src/gamelib/MenuAnimations.h"

namespace {

using namespace gametest;

// Builds each screen through its factory, sends it events or states and compares the action codes
// that result, taken from the queue or read for one event with chain. The mode, level and level
// count in g.flow() are shared state, so a test sets them through StateProbe before it builds the
// level list or enters the map. shownKey reads the text key of a widget and gives an empty string
// when the widget, its text or its key is missing, so one comparison covers a blank label. The map
// tests enter the map again after a change of level, because the same bar is kept between entries.
std::u16string shownKey(const DRef<GUIWidget>& w)
{
    DRef<GUIText> t = w ? w->getText() : nullptr;
    // Only the key counts. A text that holds a source string without a key reads as empty too,
    // which is why the level rows, whose labels carry a number, are compared through sourceOf.
    return t && t->key ? std::u16string(t->key->view()) : u"";
}

// The list of a menu screen, which holds its rows.
DRef<GUIWidget> rowPanel(const DRef<GUIWidget>& screen)
{
    return screen->findChild(widgetid::kMenuPanel, false);
}

// The whole queue is compared with a vector of one code, so a row that also pushed a screen or
// posted a second command would fail.
TEST_F(ModeScreenTest, ModeChoiceRowsPostTheirModeAlone)
{
    ScreenContext& g = start();
    // The second argument 0 stands for a device without touch, which gives the OK label expected
    // below. The end of the test sets it to 1 and builds new screens for the blank label.
    g.options().setDevice(g.options().platformType(), 0);
    struct Row {
        const char16_t* key;
        int32_t code;
    };
    // The table is in row order: entry i gives the key and code of row i, and i is also the focus
    // order the row must have.
    const Row rows[] = {{u"PROGRESS_GAME", ACTION_PROGRESS_GAME}, {u"CLASSIC_GAME", ACTION_CLASSIC_GAME},
        {u"ARCADE_GAME", ACTION_ARCADE_GAME}, {u"PUZZLE_GAME", ACTION_PUZZLE_GAME}, {u"ANLIM_GAME", ACTION_ANLIM_GAME}};
    DRef<GUIWidget> screen = screens::createModeSelectScreen(g);
    EXPECT_EQ(u"OK", shownKey(screen->findChild(MenuBuilders::kLeftSoftKeyId, false)));
    EXPECT_EQ(u"BACK", shownKey(screen->findChild(MenuBuilders::kRightSoftKeyId, false)));
    DRef<GUIWidget> panel = rowPanel(screen);
    ASSERT_TRUE(panel);
    ASSERT_EQ(5, panel->getChildren(0)->size());
    show(screen);
    EXPECT_EQ(panel->childAt(0, 0), panel->focusedChild.get());
    for (int32_t i = 0; i < 5; ++i) {
        DRef<GUIWidget> row(panel->childAt(0, i));
        EXPECT_EQ(rows[i].key, shownKey(row));
        EXPECT_EQ(i, row->focusOrder);
        // takeQueue has to leave the queue empty for the next row: with i = 1 a leftover code of
        // row 0 would make the vector two long.
        row->setState(GUI_STATE_ACTIVATED, true);
        EXPECT_EQ(std::vector<int32_t> {rows[i].code}, takeQueue()) << "row " << i;
    }
    // The story mode's row is written in the white menu font.
    EXPECT_EQ(GUIEngine::getInstance()->getToken(str(u"%FONT_MENU_WHITE%")).get(),
        panel->childAt(0, 0)->getText()->getFont().get());
    screen->handleEvent(GUI_EVENT_SOFT_RIGHT, false, nullptr, 0);
    EXPECT_EQ(std::vector<int32_t> {GUI_ACTION_POP_SCREEN}, takeQueue());

    // Touch devices choose by tapping: no OK label, and the level choice alike.
    g.options().setDevice(g.options().platformType(), 1);
    // An empty result fits both a left key widget that is left out and one that has no text.
    EXPECT_EQ(u"", shownKey(screens::createModeSelectScreen(g)->findChild(MenuBuilders::kLeftSoftKeyId, false)));
    StateProbe::setMode(g.flow(), kModeClassic);
    EXPECT_EQ(u"", shownKey(screens::createLevelSelectScreen(g)->findChild(MenuBuilders::kLeftSoftKeyId, false)));
}

TEST_F(ModeScreenTest, LevelChoiceHasARowPerLevelOfTheMode)
{
    ScreenContext& g = start();
    StateProbe::setMode(g.flow(), kModeArcade);
    // The number of rows is compared with count(), not with the level reached, so progress does
    // not decide how long the list is.
    g.flow().setReached(kModeArcade, 1);
    DRef<GUIWidget> screen = screens::createLevelSelectScreen(g);
    ASSERT_TRUE(screen);
    EXPECT_EQ(u"BACK", shownKey(screen->findChild(MenuBuilders::kRightSoftKeyId, false)));
    DRef<GUIWidget> panel = screen->findChild(widgetid::kLevelList, false);
    ASSERT_TRUE(panel);
    const int32_t count = g.flow().count(kModeArcade);
    ASSERT_EQ(count, panel->getChildren(0)->size());
    // Labels count from 1, while ids and codes count from 0: for i = 0 the row has the id
    // kFirstLevelRow, ends in " 1" and stands for ACTION_CHOOSE_LEVEL + 0.
    const std::u16string label = textOf(u"LEVEL") + u" ";
    for (int32_t i = 0; i < count; ++i) {
        DRef<GUIWidget> row = panel->findChild(widgetid::kFirstLevelRow + i, false);
        ASSERT_TRUE(row) << i;
        EXPECT_EQ(label + std::u16string(DInteger::toString(i + 1)->view()), sourceOf(row));
        EXPECT_EQ(std::vector<int32_t> {ACTION_CHOOSE_LEVEL + i}, chain(row, GUI_EVENT_STATE_SET + 3));
    }
    EXPECT_EQ(std::vector<int32_t> {GUI_ACTION_POP_SCREEN}, chain(screen, GUI_EVENT_SOFT_RIGHT));
    EXPECT_EQ(std::vector<int32_t> {ACTION_LEVEL_LIST_SHOWN}, chain(screen, GUI_EVENT_SHOW));
    EXPECT_EQ(std::vector<int32_t> {GUI_ACTION_SCROLLBAR_TRACK}, chain(panel, GUI_EVENT_POINTER));
    // This test does not call show, so the first row must have the focus without it.
    EXPECT_EQ(panel->childAt(0, 0), panel->focusedChild.get());
    // Rows are stacked one row height apart.
    EXPECT_EQ(panel->findChild(widgetid::kFirstLevelRow, false)->bounds.y + g.kit().menuAnimationHeight(kMenuRow),
        panel->findChild(widgetid::kFirstLevelRow + 1, false)->bounds.y);
}

TEST_F(ModeScreenTest, ChoicePanelsPageAndDragAsTheirListsNeed)
{
    ScreenContext& g = start();
    StateProbe::setMode(g.flow(), kModeClassic);
    // A tap between the mode rows pages the panel; the long level list pages
    // while the pointer is held instead, and a drag moves it twice as far.
    struct Case {
        const char* name;
        // The case keeps its own reference, because the screen each panel is taken from is a
        // temporary in the initializer below.
        DRef<GUIWidget> panel;
        std::vector<int32_t> click, pointer, drag;
    };
    // An empty vector means that the event has no action. The level list has
    // GUI_ACTION_DRAG_SCROLL twice in the chain of one drag event, and running it twice is what
    // doubles the distance.
    const Case cases[] = {
        {"modes", rowPanel(screens::createModeSelectScreen(g)), {GUI_ACTION_SCROLLBAR_TRACK}, {},
            {GUI_ACTION_DRAG_SCROLL}},
        {"levels", screens::createLevelSelectScreen(g)->findChild(widgetid::kLevelList, false), {},
            {GUI_ACTION_SCROLLBAR_TRACK}, {GUI_ACTION_DRAG_SCROLL, GUI_ACTION_DRAG_SCROLL}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.panel) << c.name;
        EXPECT_EQ(c.click, chain(c.panel, GUI_EVENT_CLICK)) << c.name;
        EXPECT_EQ(c.pointer, chain(c.panel, GUI_EVENT_POINTER)) << c.name;
        EXPECT_EQ(c.drag, chain(c.panel, GUI_EVENT_DRAG)) << c.name;
        // Otherwise both are the menus' panel: keys, pages and four arrows.
        EXPECT_EQ(std::vector<int32_t> {GUI_ACTION_FOCUS_NEXT}, chain(c.panel, GUI_EVENT_DOWN)) << c.name;
        EXPECT_EQ(std::vector<int32_t> {GUI_ACTION_SCROLL_DOWN}, chain(c.panel, GUI_EVENT_PAGE_DOWN)) << c.name;
        // Child list 1 holds the arrows, apart from the rows in child list 0, so arrows do not
        // disturb row counts and row indexes.
        EXPECT_EQ(4, c.panel->getChildren(1)->size()) << c.name;
    }
}

TEST_F(ModeScreenTest, LevelChoiceWithoutLevelsIsAnEmptyList)
{
    ScreenContext& g = start();
    StateProbe::setMode(g.flow(), kModePuzzle);
    // The count has to be 0 before the screen is built, since the rows are made from it at that
    // point.
    StateProbe::setCount(g.flow(), kModePuzzle, 0);
    DRef<GUIWidget> screen = screens::createLevelSelectScreen(g);
    ASSERT_TRUE(screen);
    DRef<GUIWidget> panel = screen->findChild(widgetid::kLevelList, false);
    ASSERT_TRUE(panel);
    EXPECT_EQ(0, panel->getChildren(0)->size());
    // With no rows there is nothing to focus, so focusedChild stays null, and showing the screen
    // below must cope with that.
    EXPECT_FALSE(panel->focusedChild);
    // A list with rows tracks the scrollbar on this event; an empty one gets no such action.
    EXPECT_FALSE(panel->getAction(GUI_EVENT_POINTER));
    // It is shown and left like any other.
    show(screen);
    screen->handleEvent(GUI_EVENT_SOFT_RIGHT, false, nullptr, 0);
    EXPECT_EQ(std::vector<int32_t> {GUI_ACTION_POP_SCREEN}, takeQueue());
}

// The level codes cover offsets 0 to 249. Row 249 still has ACTION_CHOOSE_LEVEL + 249, while rows
// 250 and 251 have no action at all, because their codes would lie outside that range.
TEST_F(ModeScreenTest, LevelRowsBeyondTheChoiceRangePostNothing)
{
    ScreenContext& g = start();
    StateProbe::setMode(g.flow(), kModeUnlimited);
    // A count of 252 puts two rows past the last code, so both sides of the limit are in one list.
    StateProbe::setCount(g.flow(), kModeUnlimited, 252);
    DRef<GUIWidget> panel = screens::createLevelSelectScreen(g)->findChild(widgetid::kLevelList, false);
    ASSERT_EQ(252, panel->getChildren(0)->size());
    EXPECT_EQ(std::vector<int32_t> {ACTION_CHOOSE_LEVEL + 249},
        chain(panel->findChild(widgetid::kFirstLevelRow + 249, false), GUI_EVENT_STATE_SET + 3));
    EXPECT_TRUE(chain(panel->findChild(widgetid::kFirstLevelRow + 250, false), GUI_EVENT_STATE_SET + 3).empty());
    EXPECT_TRUE(chain(panel->findChild(widgetid::kFirstLevelRow + 251, false), GUI_EVENT_STATE_SET + 3).empty());
    // They are rows all the same, with their number.
    EXPECT_EQ(textOf(u"LEVEL") + u" 252", sourceOf(panel->findChild(widgetid::kFirstLevelRow + 251, false)));
}

// Adds the step onto the map. enterMap can be called several times in a test, with the level
// changed in between, and works on one and the same bar.
class MapBarTest : public ModeScreenTest {
protected:
    // Enters the map as the map state does: every screen popped, the bar pushed.
    void enterMap(ScreenContext& g)
    {
        GUIEngine::getInstance()->popAllScreens();
        // The bar is built if none is held and reused afterwards. Whatever an earlier entry put on
        // it is still there at the next one, so the soft key actions must be replaced and not
        // added to.
        if (!g.screens().held(ScreenId::kMapBar)) {
            g.screens().rebuild(ScreenId::kMapBar);
        }
        show(g.screens().held(ScreenId::kMapBar));
    }
};

// Entering twice is the point here: if each entry appended ACTION_LEAVE_MAP to the soft key's
// chain, the queue would hold it twice. The exact list of one push and one leave rules that out.
TEST_F(MapBarTest, ShopAfterTwoEntriesLeavesTheMapOnce)
{
    ScreenContext& g = start();
    StateProbe::setMode(g.flow(), kModeProgress);
    StateProbe::setLevel(g.flow(), 2);
    enterMap(g);
    enterMap(g);
    EXPECT_EQ(u"PLAY", shownKey(g.screens().held(ScreenId::kMapBar)->findChild(MenuBuilders::kLeftSoftKeyId, false)));
    EXPECT_EQ(u"SHOP", shownKey(g.screens().held(ScreenId::kMapBar)->findChild(MenuBuilders::kRightSoftKeyId, false)));
    g.screens().held(ScreenId::kMapBar)->handleEvent(GUI_EVENT_SOFT_RIGHT, false, nullptr, 0);
    EXPECT_EQ((std::vector<int32_t> {GUI_ACTION_PUSH_SCREEN, ACTION_LEAVE_MAP}), takeQueue());
    // getAction gives the head of the chain, here the push. Comparing pointers shows that it opens
    // the held shop screen and not a second one.
    DRef<GUIAction> push = g.screens().held(ScreenId::kMapBar)->getAction(GUI_EVENT_SOFT_RIGHT);
    EXPECT_EQ(g.screens().held(ScreenId::kShop).get(), push->getHeldObject().get());
}

TEST_F(MapBarTest, PlayGoesToTheDialogBeforeTheLevelOrToStart)
{
    ScreenContext& g = start();
    StateProbe::setMode(g.flow(), kModeProgress);
    // Both records belong to level 7 and differ in index and beforeLevel. The one that does not
    // come before the level is added first, so a search by level alone would stop at index 20.
    HeroesDialogRecord after;
    after.index = 20;
    after.level = 7;
    after.beforeLevel = 0;
    HeroesDialogRecord before = after;
    before.index = 21;
    before.beforeLevel = 1;
    // Clearing first leaves these two records as the whole set, so the result does not depend on
    // the dialogs of the game data.
    g.dialogs().clear();
    g.dialogs().add(after);
    g.dialogs().add(before);

    // Level 6 has no dialog before it: PLAY (and fire) go to START.
    StateProbe::setLevel(g.flow(), 6);
    enterMap(g);
    g.screens().held(ScreenId::kMapBar)->handleEvent(GUI_EVENT_FIRE, false, nullptr, 0);
    // Fire does not carry the three actions itself. It posts one GUI_ACTION_SEND_EVENT, and the
    // chain is checked on the left soft key below.
    EXPECT_EQ(std::vector<int32_t> {GUI_ACTION_SEND_EVENT}, takeQueue());
    g.screens().held(ScreenId::kMapBar)->handleEvent(GUI_EVENT_SOFT_LEFT, false, nullptr, 0);
    // The pop comes before the push: the other way round it would take away the new screen instead
    // of the bar.
    EXPECT_EQ((std::vector<int32_t> {GUI_ACTION_POP_SCREEN, ACTION_LEAVE_MAP, GUI_ACTION_PUSH_SCREEN}), takeQueue());
    ASSERT_TRUE(g.screens().held(ScreenId::kLevelStart));
    // Two steps along next lead from the pop over ACTION_LEAVE_MAP to the push, whose held object
    // is the screen to open.
    EXPECT_EQ(g.screens().held(ScreenId::kLevelStart).get(),
        g.screens().held(ScreenId::kMapBar)->getAction(GUI_EVENT_SOFT_LEFT)->next->next->getHeldObject().get());
    // No dialog screen exists at this point, so the one found for level 7 further down was made
    // for that level.
    EXPECT_FALSE(g.screens().held(ScreenId::kHeroDialog));

    // Level 7 has one: the first record before the level becomes the current one.
    StateProbe::setLevel(g.flow(), 7);
    // The same bar is entered again, so the chain to START from level 6 must give way to the new
    // one. The queue below again has three actions, not six.
    enterMap(g);
    g.screens().held(ScreenId::kMapBar)->handleEvent(GUI_EVENT_SOFT_LEFT, false, nullptr, 0);
    EXPECT_EQ((std::vector<int32_t> {GUI_ACTION_POP_SCREEN, ACTION_LEAVE_MAP, GUI_ACTION_PUSH_SCREEN}), takeQueue());
    ASSERT_TRUE(g.screens().held(ScreenId::kHeroDialog));
    // The record with beforeLevel 1 is chosen, although index 20 has the same level and stands
    // first in the list.
    EXPECT_EQ(21, g.dialogs().current().index);
    EXPECT_EQ(g.screens().held(ScreenId::kHeroDialog).get(),
        g.screens().held(ScreenId::kMapBar)->getAction(GUI_EVENT_SOFT_LEFT)->next->next->getHeldObject().get());
}

TEST_F(MapBarTest, BackKeysOpenTheInGameMenuWhoseContinueComesBackTheRightSoftKeyTheShop)
{
    ScreenContext& g = start();
    StateProbe::setMode(g.flow(), kModeProgress);
    StateProbe::setLevel(g.flow(), 0);
    // Escape, Backspace and Pause; the right soft key (F2) stays SHOP.
    for (int32_t key : {kEscapeKey, kBackspaceKey, kPauseKey, kSoftRight}) {
        SCOPED_TRACE(key);
        // The back keys leave inGame() true. Clearing it on each pass lets the check after the key
        // show what that key did, and the last pass needs it false for the shop.
        g.flow().endInterruptedGame();
        g.states().enter(ScreenStates::kMap);
        frame();
        ASSERT_EQ(g.screens().held(ScreenId::kMapBar), top());
        tap(key);
        // The shop opens without interrupting a game or going through the in-game menu, so the
        // checks for the back keys are skipped.
        if (key == kSoftRight) {
            EXPECT_EQ(g.screens().held(ScreenId::kShop), top());
            EXPECT_FALSE(g.flow().inGame());
            continue;
        }
        EXPECT_EQ(ScreenStates::kMenus, g.states().current());
        EXPECT_EQ(g.screens().held(ScreenId::kMenu), top());
        EXPECT_EQ(1, screens()) << "the map bar is gone";
        EXPECT_TRUE(g.flow().inGame());
        EXPECT_EQ(0, g.states().mapEntered());
        drain();
        // The command is posted directly and not through a menu row, so the way back is tested
        // whatever row sends it.
        GUIEngine::getInstance()->postAction(newRef<GUIAction>(ACTION_CONTINUE, 0, nullptr, nullptr));
        frame();
        EXPECT_EQ(ScreenStates::kMap, g.states().current());
        EXPECT_EQ(g.screens().held(ScreenId::kMapBar), top());
    }
}

}  // namespace
