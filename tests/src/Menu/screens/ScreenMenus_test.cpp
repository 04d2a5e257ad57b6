// The first screens, the main and in-game menu and the help pages over the
// default data (two languages).
#include "src/Menu/game/WidgetIds.h"
#include "src/Menu/screens/ScreenQueue.h"

#include "projects/guilib/GUIModalScreen.h"
#include "src/Menu/game/ActionCodes.h"
#include "src/Menu/game/GameCommands.h"
#include "src/Menu/game/StateProbe.h"
#include "src/Menu/screens/MenuScreens.h"
#include "src/gamelib/MenuAnimations.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace gametest;

// The event slot holding a row's command, so that a test can look the command up without choosing
// the row.
constexpr int32_t kActivated = GUI_EVENT_STATE_SET + 3;

// The text of a widget in a form that is easy to compare: its key if it has one, otherwise its
// source, and an empty string if it has no text at all. Each UTF-16 unit is cut to one char, so it
// suits plain ASCII texts only.
std::string textOf(GUIWidget* w)
{
    DRef<GUIText> t = w->getText();
    if (!t) {
        return {};
    }
    DRef<DString> s = t->key ? t->key : t->source;
    return s ? std::string(s->view().begin(), s->view().end()) : std::string();
}

// The panel's visible rows top to bottom by their texts.
std::vector<std::string> visibleRows(const DRef<GUIWidget>& panel)
{
    // The y position comes first in the pair, so sorting puts the rows in screen order whatever
    // their order as children. Rows at the same height would be ordered by their text.
    std::vector<std::pair<int32_t, std::string>> rows;
    for (int32_t i = 0; i < panel->getChildren(0)->size(); ++i) {
        GUIWidget* row = panel->childAt(0, i);
        // Menus keep rows they don't show as hidden children, and those must not be listed.
        if (row->hasState(GUI_STATE_VISIBLE)) {
            int32_t x, y;
            row->getPosition(x, y);
            rows.emplace_back(y, textOf(row));
        }
    }
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> out;
    for (auto& r : rows) {
        out.push_back(r.second);
    }
    return out;
}

// Two ways of testing meet here. With shown() and chosen() a test reads what a key or tap queues,
// while press() lets the queue run and the test looks at the screens that result.
class ScreenMenusTest : public ScreenTest {
protected:
    // Pushes the screen as the top one, its queued show actions dropped.
    DRef<GUIWidget> shown(const DRef<GUIWidget>& screen)
    {
        GUIEngine::getInstance()->pushScreen(screen);
        // Anything left in the queue from showing would be mixed up with what the next key or tap
        // posts.
        dropQueuedActions();
        return screen;
    }
    // Searches hidden rows too and returns the first match, or null when no row has the text.
    DRef<GUIWidget> rowWithText(const DRef<GUIWidget>& panel, const std::string& text)
    {
        for (int32_t i = 0; i < panel->getChildren(0)->size(); ++i) {
            if (textOf(panel->childAt(0, i)) == text) {
                return DRef<GUIWidget>(panel->childAt(0, i));
            }
        }
        return nullptr;
    }
    // A key given once the widgets take keys again (200 ms after being made
    // and after each key).
    void press(int32_t code)
    {
        // Six frames take the clock past the waiting time, so the key isn't swallowed.
        for (int32_t i = 0; i < 6; ++i) {
            frame();
        }
        tap(code);
        // Runs what the key queued, so the caller sees the finished change of screens.
        drain();
    }
    // The types a row posts when it is chosen by a tap.
    std::vector<int32_t> chosen(const DRef<GUIWidget>& row, DRef<DObject>* pushed = nullptr)
    {
        return queuedBy(row, GUI_EVENT_CLICK, pushed);
    }
};

TEST_F(ScreenMenusTest, LanguageRowsChooseThenAskForSoundOverTheMenu)
{
    // The same rows and commands are expected with and without touch; only the soft-key label may
    // differ.
    for (int32_t touch : {0, 1}) {
        context().options().setDevice(context().options().platformType(), touch);
        DRef<GUIWidget> screen = shown(screens::createLanguageScreen(context()));
        DRef<GUIComposite> modal = dynamicRefCast<GUIComposite>(screen);
        // Touch devices show no soft-key labels here.
        EXPECT_EQ(touch ? "" : "OK", textOf(modal->getFirstPartWidget().get())) << touch;
        DRef<GUIWidget> panel = screen->findChild(widgetid::kMenuPanel, false);
        ASSERT_TRUE(panel);
        // Two languages: the panel holds one row more than that.
        EXPECT_EQ(3 * context().kit().menuAnimationHeight(kMenuRow), panel->getBounds().height);
        ASSERT_EQ(2, panel->getChildren(0)->size());
        for (int32_t i = 0; i < 2; ++i) {
            DRef<GUIWidget> row(panel->childAt(0, i));
            const std::u16string_view name = LangInfo::nameAt(i)->view();
            EXPECT_EQ(
                "<VALIGN ALIGN=VCENTER><ANIM SRC=%FLAG%> " + std::string(name.begin(), name.end()), textOf(row.get()));
            // The source names the flag only as a token, so without a picture behind it the row
            // would have nothing to draw there.
            EXPECT_TRUE(row->getText()->getToken(str(u"%FLAG%")));
            DRef<DObject> pushed;
            // The order counts: the language is chosen first, then this screen goes, then the next
            // one comes up. A pop behind the push would remove the new screen. Row 0 posts the
            // base code, row 1 the base code plus 1.
            EXPECT_EQ((std::vector<int32_t> {GUI_ACTION_SET_STATE, ACTION_CHOOSE_LANGUAGE + i, GUI_ACTION_POP_SCREEN,
                          GUI_ACTION_PUSH_SCREEN}),
                chosen(row, &pushed));
            EXPECT_TRUE(dynamicRefCast<GUIWidget>(pushed));
        }
        GUIEngine::getInstance()->popAllScreens();
    }
}

// Runs the whole way with real keys: fire on the language list, then one of the two answers. The
// screen count is checked after each step, so a screen left underneath or a menu pushed twice is
// noticed.
TEST_F(ScreenMenusTest, AfterTheLanguageEitherSoundAnswerLeavesTheMenuUpOnce)
{
    for (int32_t answer : {kSoftLeft, kSoftRight}) {
        // Without a player the answer went on to the name entry.
        context().states().enter(ScreenStates::kMenus);
        GUIEngine::getInstance()->popAllScreens();
        // Kept in a variable so that the top screen can later be told apart from it.
        DRef<GUIWidget> languages = screens::createLanguageScreen(context());
        context().pushScreen(languages);
        press(kFire);
        // Still one screen after the choice: the list was popped and the question took its place.
        ASSERT_EQ(1, screens()) << answer;
        ASSERT_NE(languages, top()) << answer;
        EXPECT_NE(context().screens().held(ScreenId::kMenu), top()) << "the sound question comes first";
        press(answer);
        // The left key answers yes and the right key no; both must lead to the menu.
        EXPECT_EQ(answer == kSoftLeft, sounds()->enabled) << answer;
        EXPECT_EQ(1, screens()) << answer;
        EXPECT_EQ(context().screens().held(ScreenId::kMenu), top()) << answer;
    }
}

// Reaches the same question through its command, with no screen on the stack beforehand, so the
// command has to provide both the question and the menu that follows it.
TEST_F(ScreenMenusTest, TheAskSoundCommandLeavesTheRebuiltMenuUpOnce)
{
    for (int32_t answer : {kSoftLeft, kSoftRight}) {
        context().states().enter(ScreenStates::kMenus);
        GUIEngine::getInstance()->popAllScreens();
        GUIEngine::getInstance()->postAction(newRef<GUIAction>(ACTION_ASK_SOUND, 0, nullptr, nullptr));
        // The command is only queued by posting it; the question appears when the queue runs.
        drain();
        ASSERT_EQ(1, screens()) << answer;
        EXPECT_NE(context().screens().held(ScreenId::kMenu), top()) << "the sound question comes first";
        press(answer);
        EXPECT_EQ(1, screens()) << answer;
        EXPECT_EQ(context().screens().held(ScreenId::kMenu), top()) << answer;
    }
}

// Language commands are numbered from ACTION_CHOOSE_LANGUAGE on, with kActionLanguageCount codes
// set aside. A row past that number must stay without an action, or its code would fall outside
// the range.
TEST_F(ScreenMenusTest, LanguagesBeyondTheCodeRangeGetRowsWithoutCommands)
{
    DRef<LangInfo> langs = LangInfo::getInstance();
    // Two more than there are codes, which gives a first and a last row beyond the range.
    const int32_t n = kActionLanguageCount + 2;
    // The menus read the languages from this shared object, so filling its lists is enough to
    // pretend there are more. The flag entries are left unset.
    langs->names = newRef<DObjectArray>(n);
    langs->flags = newRef<DObjectArray>(n);
    for (int32_t i = 0; i < n; ++i) {
        langs->names->at(i) = (str(u"L") + i).get();
    }
    DRef<GUIWidget> panel = shown(screens::createLanguageScreen(context()))->findChild(widgetid::kMenuPanel, false);
    ASSERT_EQ(n, panel->getChildren(0)->size());
    // Many languages: the panel keeps five eighths of the screen, cut to whole rows, and scrolls.
    EXPECT_EQ(context().kit().wholeRowsHeight((5 * kHeight) >> 3), panel->getBounds().height);
    // The last row inside the range still has its command; the two checks at the end take the
    // first row beyond it and the last row of all.
    EXPECT_TRUE(panel->childAt(0, kActionLanguageCount - 1)->getAction(kActivated));
    EXPECT_EQ(ACTION_CHOOSE_LANGUAGE + kActionLanguageCount - 1,
        panel->childAt(0, kActionLanguageCount - 1)->getAction(kActivated)->type);
    EXPECT_FALSE(panel->childAt(0, kActionLanguageCount)->getAction(kActivated));
    EXPECT_FALSE(panel->childAt(0, n - 1)->getAction(kActivated));
}

// With the language choice switched off the sound question has to come up at once. The main menu
// must already be built and held by then, but not yet on top.
TEST_F(ScreenMenusTest, FirstScreenWithoutALanguageChoiceAsksForSound)
{
    ScreenContext& g = context();
    g.options().setChooseLanguage(false);
    screens::showFirstScreen(g);
    ASSERT_EQ(1, screens());
    EXPECT_NE(g.screens().held(ScreenId::kMenu), top());
    ASSERT_TRUE(g.screens().held(ScreenId::kMenu));
    EXPECT_EQ(widgetid::kMainMenu, g.screens().held(ScreenId::kMenu)->id);
    dropQueuedActions();
    // The question is popped before its answer is carried out.
    EXPECT_EQ((std::vector<int32_t> {GUI_ACTION_POP_SCREEN, ACTION_SOUND_YES}), queuedBy(top(), GUI_EVENT_SOFT_LEFT));
}

// Compares the complete list of visible rows, so a row too many, one missing or one out of place
// fails. The in-game menu puts three rows in front, and the option without more games takes out
// just that one row.
TEST_F(ScreenMenusTest, MainAndInGameMenuRows)
{
    struct Case {
        int32_t inGame;
        bool noMoreGames;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {0, false,
            {"SINGLE_GAME", "HOTSEAT_GAME", "CHANGE_PROFILE", "LANG", "SETTINGS", "HIGHSCORES", "HELP", "MORE_GAMES",
                "ABOUT", "EXIT"}},
        {1, false,
            {"CONTINUE", "RESTART_LEVEL", "DISCONNECT", "SINGLE_GAME", "HOTSEAT_GAME", "CHANGE_PROFILE", "LANG",
                "SETTINGS", "HIGHSCORES", "HELP", "MORE_GAMES", "ABOUT", "EXIT"}},
        {0, true,
            {"SINGLE_GAME", "HOTSEAT_GAME", "CHANGE_PROFILE", "LANG", "SETTINGS", "HIGHSCORES", "HELP", "ABOUT",
                "EXIT"}},
    };
    for (const Case& c : cases) {
        context().options().setNoMoreGames(c.noMoreGames);
        DRef<GUIWidget> menu = screens::createMainMenu(context(), c.inGame);
        EXPECT_EQ(widgetid::kMainMenu, menu->id);
        DRef<GUIWidget> panel = menu->findChild(widgetid::kMenuPanel, false);
        ASSERT_TRUE(panel);
        EXPECT_EQ(c.rows, visibleRows(panel)) << c.inGame << c.noMoreGames;
        // The row exists outside a game as well, only hidden. The lookup passes true here and has
        // to find it in either state.
        EXPECT_EQ(c.inGame != 0, menu->findChild(widgetid::kContinueRow, true)->hasState(GUI_STATE_VISIBLE));
        EXPECT_TRUE(menu->findChild(widgetid::kRestartRow, true));
        EXPECT_TRUE(menu->findChild(widgetid::kDisconnectRow, true));
        // The first shown row has the focus, and its rows start at the top.
        EXPECT_EQ(c.rows.front(), textOf(rowWithText(panel, c.rows.front()).get()));
        // The focus must not rest on a hidden row: outside a game it starts on SINGLE_GAME, within
        // one on CONTINUE.
        EXPECT_TRUE(rowWithText(panel, c.rows.front())->hasState(GUI_STATE_FOCUSED)) << c.inGame;
    }
}

// Uses the in-game menu, as it shows the rows for a running game too. Rows fall into two groups:
// those that post one command and those that push a screen they carry with them.
TEST_F(ScreenMenusTest, MenuRowsPostTheirCommands)
{
    DRef<GUIWidget> menu = shown(screens::createMainMenu(context(), 1));
    DRef<GUIWidget> panel = menu->findChild(widgetid::kMenuPanel, false);
    struct Case {
        const char* row;
        int32_t code;
    };
    const Case cases[] = {
        {"CONTINUE", ACTION_CONTINUE},
        {"RESTART_LEVEL", ACTION_RESTART_LEVEL},
        {"DISCONNECT", ACTION_DISCONNECT},
        {"HOTSEAT_GAME", ACTION_HOTSEAT_GAME},
        {"CHANGE_PROFILE", ACTION_PROFILES},
        {"LANG", ACTION_LANGUAGE_NEXT},
        {"EXIT", ACTION_EXIT},
    };
    for (const Case& c : cases) {
        // The state change comes from choosing the row; the command follows it.
        EXPECT_EQ((std::vector<int32_t> {GUI_ACTION_SET_STATE, c.code}), chosen(rowWithText(panel, c.row))) << c.row;
    }
    for (const char* row : {"SINGLE_GAME", "SETTINGS", "HIGHSCORES", "HELP", "MORE_GAMES", "ABOUT"}) {
        DRef<DObject> pushed;
        EXPECT_EQ((std::vector<int32_t> {GUI_ACTION_SET_STATE, GUI_ACTION_PUSH_SCREEN}),
            chosen(rowWithText(panel, row), &pushed))
            << row;
        // The type alone would not show a push without a screen, so the object it carries is
        // checked as well.
        EXPECT_TRUE(pushed) << row;
    }
    // The right soft key asks to exit like the EXIT row.
    EXPECT_EQ(std::vector<int32_t> {ACTION_EXIT}, queuedBy(menu, GUI_EVENT_SOFT_RIGHT));
    // The language row: the side keys and its arrows choose the previous or next language.
    DRef<GUIWidget> language = menu->findChild(widgetid::kLanguageRow, true);
    ASSERT_TRUE(language);
    // The row gets the focus before the side keys are tried, and whatever the focus change queued
    // is dropped, so the lists below hold just the key's own command.
    language->setState(GUI_STATE_FOCUSED, true);
    dropQueuedActions();
    EXPECT_EQ(std::vector<int32_t> {ACTION_LANGUAGE_PREVIOUS}, queuedBy(language, GUI_EVENT_LEFT));
    EXPECT_EQ(std::vector<int32_t> {ACTION_LANGUAGE_NEXT}, queuedBy(language, GUI_EVENT_RIGHT));
    // Child list 1 holds the two arrows, the left one at index 0 and the right one at index 1.
    ASSERT_EQ(2, language->getChildren(1)->size());
    EXPECT_EQ((std::vector<int32_t> {GUI_ACTION_SET_STATE, ACTION_LANGUAGE_PREVIOUS}),
        queuedBy(DRef<GUIWidget>(language->childAt(1, 0)), GUI_EVENT_CLICK));
    EXPECT_EQ((std::vector<int32_t> {GUI_ACTION_SET_STATE, ACTION_LANGUAGE_NEXT}),
        queuedBy(DRef<GUIWidget>(language->childAt(1, 1)), GUI_EVENT_CLICK));
}

// Every row of the in-game menu (where each row shows) opens something: it
// pushes a screen or posts a command of the command table. And every mode is
// reached from the menu, by a row of its own or by a row of a screen a row
// pushes, and choosing that row starts the mode.
TEST_F(ScreenMenusTest, EveryRowOpensSomethingAndEveryModeIsReached)
{
    // The menu stays in use to the end of the test: first its rows are read, later it is pushed
    // again for each mode.
    DRef<GUIWidget> menu = shown(screens::createMainMenu(context(), 1));
    DRef<GUIWidget> panel = menu->findChild(widgetid::kMenuPanel, false);
    ASSERT_TRUE(panel);
    // How each mode is reached: the screen over the menu (none for the
    // menu's own row) and the row chosen there.
    struct Way {
        // The row is held as a reference, so it can be chosen again after the stack has been
        // cleared. The names only make a failure readable.
        DRef<GUIWidget> screen, row;
        std::string names;
    };
    std::map<int32_t, Way> ways;
    // Chooses the row and keeps it for each known mode among the posted codes. try_emplace leaves
    // an existing entry alone, so the first way found to a mode is the one tried later.
    auto noteModes = [&](const DRef<GUIWidget>& screen, const DRef<GUIWidget>& row, const std::string& names) {
        for (int32_t code : chosen(row)) {
            const int32_t mode = gamemodes::modeOfCommand(code);
            if (gamemodes::known(mode)) {
                ways.try_emplace(mode, Way {screen, row, names});
            }
        }
    };
    for (int32_t i = 0; i < panel->getChildren(0)->size(); ++i) {
        DRef<GUIWidget> row(panel->childAt(0, i));
        const std::string name = textOf(row.get());
        SCOPED_TRACE(name);
        DRef<DObject> pushed;
        std::vector<int32_t> opens = chosen(row, &pushed);
        // Choosing a row always brings the state change along; without it the count is the number
        // of things the row opens.
        std::erase(opens, GUI_ACTION_SET_STATE);
        EXPECT_EQ(1u, opens.size()) << "a row pushes one screen or posts one command";
        if (opens.size() != 1) {
            // The lines below read the first entry, which need not exist here. The other rows are
            // still checked.
            continue;
        }
        if (opens[0] != GUI_ACTION_PUSH_SCREEN) {
            EXPECT_TRUE(commands::find(opens[0])) << "it posts " << opens[0] << ", which no command takes";
            // A row of the menu itself may start a mode; the null screen records that nothing has
            // to be pushed above the menu.
            noteModes(nullptr, row, name);
            continue;
        }
        DRef<GUIWidget> screen = dynamicRefCast<GUIWidget>(pushed);
        EXPECT_TRUE(screen) << "it pushes no screen";
        // Screens without a menu panel offer no rows and so add no modes. A failed cast ends here
        // too, already reported above.
        if (DRef<GUIWidget> list = screen ? screen->findChild(widgetid::kMenuPanel, false) : nullptr) {
            for (int32_t j = 0; j < list->getChildren(0)->size(); ++j) {
                DRef<GUIWidget> choice(list->childAt(0, j));
                noteModes(screen, choice, name + " > " + textOf(choice.get()));
            }
        }
    }
    // Goes through the mode table and not through the ways found, so a mode that no row starts is
    // reported.
    for (const GameModeRow& mode : gamemodes::kRows) {
        const std::u16string_view modeName(mode.name);
        SCOPED_TRACE(
            testing::Message() << "mode " << mode.mode << " " << std::string(modeName.begin(), modeName.end()));
        const auto way = ways.find(mode.mode);
        if (way == ways.end()) {
            // Reported without ending the test, so that one run names all the modes out of reach.
            ADD_FAILURE() << "no row of the menu, nor of a screen it opens, starts the mode";
            continue;
        }
        SCOPED_TRACE(way->second.names);
        // Chosen from the menu as a player does, its command run by the game's loop.
        context().states().enter(ScreenStates::kMenus);
        GUIEngine::getInstance()->popAllScreens();
        // Rebuilds the stack a player would have: the menu, and above it the screen with the row
        // if there is one.
        GUIEngine::getInstance()->pushScreen(menu);
        if (way->second.screen) {
            GUIEngine::getInstance()->pushScreen(way->second.screen);
        }
        dropQueuedActions();
        // Starts from a different mode, so the final check can't pass on a value that was there
        // already. For mode 0 the game is first put into mode 1; the remainder wraps the last mode
        // round to 0.
        StateProbe::setMode(context().flow(), (mode.mode + 1) % kGameModes);
        // The row was already chosen once while the ways were collected. Clearing the state first
        // makes setting it a real change.
        way->second.row->setState(GUI_STATE_ACTIVATED, false);
        way->second.row->setState(GUI_STATE_ACTIVATED, true);
        // One frame of the loop has to be enough to run the queued command.
        frame();
        EXPECT_EQ(mode.mode, context().flow().mode());
    }
}

// Looks at two effects of a tap on an arrow: the language changes, and the focus moves to the row
// the arrow belongs to. Without the second, the next side key would go to the row that had the
// focus before.
TEST_F(ScreenMenusTest, TappingALanguageArrowGivesTheLanguageRowTheNextKey)
{
    for (int32_t inGame : {0, 1}) {
        // The arrows are the row's decoration, left then right; with two
        // languages either one steps to the other.
        for (int32_t arrow : {0, 1}) {
            // The tens give the menu and the units the arrow: 11 is the right arrow in the in-game
            // menu.
            SCOPED_TRACE(inGame * 10 + arrow);
            DRef<GUIWidget> menu = screens::createMainMenu(context(), inGame);
            context().pushScreen(menu);
            settle();
            DRef<GUIWidget> row = menu->findChild(widgetid::kLanguageRow, true);
            // Makes sure the focus found later comes from the tap and was not there from the
            // start.
            ASSERT_FALSE(row->hasState(GUI_STATE_FOCUSED));
            const int32_t before = LangInfo::currentIndex();
            touch(DRef<GUIWidget>(row->childAt(1, arrow)));
            EXPECT_NE(before, LangInfo::currentIndex());
            EXPECT_TRUE(row->hasState(GUI_STATE_FOCUSED));
            // The next key steps the language on the row just tapped, not on the row focused before.
            press(kLeft);
            // With two languages a second step ends where the first began: from 0 to 1 and back to
            // 0.
            EXPECT_EQ(before, LangInfo::currentIndex());
            GUIEngine::getInstance()->popAllScreens();
        }
    }
}

// With nothing to choose between, the row has to vanish from the list and be out of reach for the
// keys, while the rest keeps its order.
TEST_F(ScreenMenusTest, WithOneLanguageTheLanguageRowIsGone)
{
    DRef<LangInfo> langs = LangInfo::getInstance();
    langs->names = newRef<DObjectArray>(1);
    langs->names->at(0) = str(u"Only").get();
    DRef<GUIWidget> menu = screens::createMainMenu(context(), 0);
    // The row is still built and can be found; it is switched off, not left out.
    DRef<GUIWidget> language = menu->findChild(widgetid::kLanguageRow, true);
    EXPECT_FALSE(language->hasState(GUI_STATE_VISIBLE));
    // Being hidden is not enough: a row that could still take the focus would leave the player on
    // something unseen.
    EXPECT_FALSE(language->canFocus());
    const std::vector<std::string> rows = visibleRows(menu->findChild(widgetid::kMenuPanel, false));
    EXPECT_EQ((std::vector<std::string> {"SINGLE_GAME", "HOTSEAT_GAME", "CHANGE_PROFILE", "SETTINGS", "HIGHSCORES",
                  "HELP", "MORE_GAMES", "ABOUT", "EXIT"}),
        rows);
}

// Puts the label on a bare widget outside any menu, which shows that it needs nothing but the
// widget and the current language. A null widget has to end in an exception.
TEST_F(ScreenMenusTest, LanguageLabelShowsTheCurrentFlagAndName)
{
    DRef<GUIWidget> row = newRef<GUIWidget>(-1);
    screens::setLanguageLabel(row);
    const std::string name(LangInfo::currentName()->view().begin(), LangInfo::currentName()->view().end());
    EXPECT_EQ("<VALIGN ALIGN=VCENTER><ANIM SRC=%FLAG%> " + name, textOf(row.get()));
    EXPECT_TRUE(row->getText()->getToken(str(u"%FLAG%")));
    EXPECT_THROW(screens::setLanguageLabel(nullptr), DExceptionBase);
}

// Takes the two pages that differ, one with plain text and the last one with pictures, and checks
// the same keys on both.
TEST_F(ScreenMenusTest, HelpPagesScrollAndLeave)
{
    for (const char16_t* key : {u"HELP_STR1", u"HELP_STR4"}) {
        DRef<GUIWidget> page = shown(screens::createHelpScreen(context(), key));
        DRef<GUIWidget> text = page->findChild(widgetid::kHelpText, false);
        ASSERT_TRUE(text);
        EXPECT_TRUE(page->findChild(widgetid::kHelpScrollBar, false));
        EXPECT_TRUE(text->getText()->newlineBreaks);
        // Only the last page places the cube pictures.
        const bool last = key[8] == u'4';
        EXPECT_EQ(last, bool(text->getText()->getToken(str(u"%TYPE_MONEY%")))) << last;
        EXPECT_EQ(last, bool(text->getText()->getToken(str(u"%TYPE_CUBE%")))) << last;
        // The left soft key scrolls the text down by half its height.
        DRef<GUIAction> down = page->getAction(GUI_EVENT_SOFT_LEFT);
        ASSERT_TRUE(down);
        EXPECT_EQ(GUI_ACTION_SCROLL_DOWN, down->type);
        // The scroll goes straight to the text widget, whichever part of the page has the focus.
        EXPECT_EQ(text, down->target);
        // Whole-number division: a text 101 high scrolls by 50.
        EXPECT_EQ(text->getBounds().height / 2, down->parameter);
        // Nothing may follow the scroll, such as a pop that would close the page.
        EXPECT_FALSE(down->next);
        // Fire and the right soft key both leave the page.
        EXPECT_EQ(std::vector<int32_t> {GUI_ACTION_POP_SCREEN}, queuedBy(page, GUI_EVENT_FIRE));
        EXPECT_EQ(std::vector<int32_t> {GUI_ACTION_POP_SCREEN}, queuedBy(page, GUI_EVENT_SOFT_RIGHT));
        GUIEngine::getInstance()->popAllScreens();
    }
}

}  // namespace
