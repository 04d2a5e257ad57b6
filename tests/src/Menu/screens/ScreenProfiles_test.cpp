// The profiles screen and its SELECT/DELETE menu on the default data: rows,
// soft keys and sizes, what each row posts, and what SELECT loads.
#include "src/Menu/game/GameFixture.h"

#include "projects/guilib/GUIGameLib.h"
#include "projects/guilib/GUIModalScreen.h"
#include "src/Menu/game/ActionCodes.h"
#include "src/Menu/records/Profiles.h"
#include "src/Menu/screens/ProfileScreens.h"
#include "src/gamelib/MenuAnimations.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace gametest;

// Tests the profiles screen at two depths: some tests activate a row and read the queued actions
// without dispatching them, others send keys and taps and look at the screen and state that
// follow. The players live in the records of the running game, so a test adds them before it
// builds the list. The helpers go from a screen to its panel, its rows and their texts, and
// activate hands its actions to types for comparison. SELECT and DELETE sit in one held profile
// menu and work on the chosen profile, so the choice has to be made before either is activated.
class ProfilesTest : public GameTest {
protected:
    DRef<Profiles> players() { return context().records().profiles(); }
    // The player added last becomes the current one, and several tests count on that. A failed
    // ASSERT_FALSE leaves this helper but not the calling test.
    void addPlayers(std::initializer_list<const char16_t*> names)
    {
        for (const char16_t* name : names) {
            ASSERT_FALSE(players()->add(str(name)));
        }
    }
    // The menu panel: the content child that holds rows.
    static DRef<GUIWidget> panelOf(const DRef<GUIWidget>& screen)
    {
        DRef<DVector> children = screen->getChildren(0);
        for (int32_t i = 0; i < children->size(); ++i) {
            DRef<GUIWidget> child(static_cast<GUIWidget*>(children->elementAt(i)));
            // The first child with children of its own is taken as the panel, and childless
            // widgets are passed over. A panel without rows would not be found; ADD_PROFILE gives
            // the profiles list a row even with no players.
            if (child->getChildren(0)->size() > 0) {
                return child;
            }
        }
        return nullptr;
    }
    // Needs a screen whose panel has at least one row, since the result of panelOf is used without
    // a null check. Rows come in child order, so the index of a player's row is that player's
    // index in the records.
    static std::vector<DRef<GUIWidget>> rowsOf(const DRef<GUIWidget>& screen)
    {
        std::vector<DRef<GUIWidget>> rows;
        DRef<DVector> children = panelOf(screen)->getChildren(0);
        for (int32_t i = 0; i < children->size(); ++i) {
            rows.emplace_back(static_cast<GUIWidget*>(children->elementAt(i)));
        }
        return rows;
    }
    static std::u16string textOf(const DRef<GUIWidget>& w)
    {
        DRef<GUIText> t = w ? w->getText() : nullptr;
        if (!t) {
            return u"";
        }
        // A key wins over a source string, so ADD_PROFILE is compared by its key, while a player's
        // name, which has no key, is compared as the text source.
        DRef<DString> s = t->key ? t->key : t->source;
        return s ? std::u16string(s->view()) : u"";
    }
    // The screen has to be a GUIModalScreen. Its first part widget is the left soft key and its
    // second part widget the right one; a key without a label gives an empty string.
    static std::u16string softKey(const DRef<GUIWidget>& screen, bool right)
    {
        DRef<GUIModalScreen> modal = dynamicRefCast<GUIModalScreen>(screen);
        return textOf(right ? modal->getSecondPartWidget() : modal->getFirstPartWidget());
    }
    // Activates the widget and takes what it queued (callbacks run as the dispatcher would see them).
    static std::vector<DRef<GUIAction>> activate(const DRef<GUIWidget>& w)
    {
        // What start-up left queued is not the row's.
        while (GUIEngine::getInstance()->nextAction()) {}
        w->setState(GUI_STATE_ACTIVATED, true);
        std::vector<DRef<GUIAction>> out;
        // nextAction takes each action off the queue, so the engine does not carry it out: a
        // screen push collected here opens nothing, and the queue is empty afterwards.
        while (DRef<GUIAction> a = GUIEngine::getInstance()->nextAction()) {
            out.push_back(a);
        }
        return out;
    }
    static std::vector<int32_t> types(const std::vector<DRef<GUIAction>>& actions)
    {
        std::vector<int32_t> out;
        for (const DRef<GUIAction>& a : actions) {
            out.push_back(a->type);
        }
        return out;
    }
    // The height of one menu row, the unit for panel heights. A panel that fits is one unit higher
    // than its rows: one row gives 2, the two rows of the profile menu give 3, and four rows give
    // 5.
    int32_t h17() { return context().kit().menuAnimationHeight(kMenuRow); }
    // Settling after the tap lets the actions it posted take effect, so a test can check the
    // screen on the next line.
    void key(int32_t code)
    {
        tap(code);
        settle();
    }
};

TEST_F(ProfilesTest, WithoutPlayersOnlyAddProfileWithoutBackAndCloseProfilesAsksForAName)
{
    ScreenContext& g = start();
    ASSERT_EQ(0, players()->count);
    DRef<GUIWidget> screen = screens::createProfilesScreen(g);
    std::vector<DRef<GUIWidget>> rows = rowsOf(screen);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(u"ADD_PROFILE", textOf(rows[0]));
    EXPECT_TRUE(rows[0]->hasState(GUI_STATE_FOCUSED));
    EXPECT_EQ(u"", softKey(screen, true));
    EXPECT_EQ(2 * h17(), panelOf(screen)->bounds.height);

    // closeProfiles decides by the number of players. With none, the main menu is on top but the
    // state goes on to the name entry; the next test shows that with players it stays in the
    // menus.
    screens::closeProfiles(g);
    EXPECT_EQ(g.screens().held(ScreenId::kMenu), top());
    EXPECT_EQ(ScreenStates::kNameEntry, g.states().current());
}

TEST_F(ProfilesTest, ThreePlayersShowTheCurrentOneInTheWhiteFontAndNamesAsWritten)
{
    ScreenContext& g = start();
    addPlayers({u"Ann", u"a<b>", u"Cy"});
    // Adding left the third player current. Index 1 puts the white font on another row than the
    // focus, which stays on row 0, so the two cannot be mixed up.
    players()->setCurrent(1);
    DRef<GUIWidget> screen = screens::createProfilesScreen(g);
    std::vector<DRef<GUIWidget>> rows = rowsOf(screen);
    ASSERT_EQ(4u, rows.size());
    // The name a<b> has to be escaped in the row's text, or its <b> could be read as markup.
    const std::u16string names[] = {u"Ann", u"a&lt;b&gt;", u"Cy", u"ADD_PROFILE"};
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(names[i], textOf(rows[i]));
        // ADD_PROFILE leaves a gap in the focus order: with three players the rows have 0, 1, 2
        // and 4.
        EXPECT_EQ(i == 3 ? 4 : i, rows[i]->focusOrder);
        DRef<GUIFont> font = rows[i]->getText()->getFont();
        if (i == 1) {
            ASSERT_TRUE(font);
            DRef<GUIImageFontAdapter> white = dynamicRefCast<GUIImageFontAdapter>(font->bitmapFont);
            ASSERT_TRUE(white);
            EXPECT_EQ(context().assets().fonts()->font(1).get(), white->font.get());
        } else {
            // The other rows have no font of their own. Having one is thus the mark of the current
            // player, which whiteRow uses in a later test.
            EXPECT_FALSE(font);
        }
    }
    EXPECT_TRUE(rows[0]->hasState(GUI_STATE_FOCUSED));
    EXPECT_EQ(u"BACK", softKey(screen, true));
    EXPECT_EQ(u"OK", softKey(screen, false));
    // Four rows ask for five row heights; the limit of five eighths of the screen applies when
    // that is smaller.
    EXPECT_EQ(std::min(5 * h17(), kHeight * 5 / 8), panelOf(screen)->bounds.height);

    // With players the first run's step stays in the menus.
    screens::closeProfiles(g);
    EXPECT_EQ(g.screens().held(ScreenId::kMenu), top());
    EXPECT_EQ(ScreenStates::kMenus, g.states().current());
}

TEST_F(ProfilesTest, WhatEachRowPosts)
{
    ScreenContext& g = start();
    addPlayers({u"Ann", u"Bo", u"Cy"});
    DRef<GUIWidget> screen = screens::createProfilesScreen(g);
    std::vector<DRef<GUIWidget>> rows = rowsOf(screen);
    DRef<GUIWidget> menu = g.screens().held(ScreenId::kProfileMenu);
    ASSERT_TRUE(menu);

    std::vector<DRef<GUIAction>> chosen = activate(rows[2]);
    // The choice is posted before the push, so the profile menu opens with its player already set.
    // Row 2 gives ACTION_CHOOSE_PROFILE + 2.
    EXPECT_EQ((std::vector<int32_t> {ACTION_CHOOSE_PROFILE + 2, GUI_ACTION_PUSH_SCREEN}), types(chosen));
    EXPECT_EQ(menu.get(), chosen.back()->argument.get());
    EXPECT_EQ((std::vector<int32_t> {ACTION_ADD_PROFILE}), types(activate(rows[3])));
    // The fire key leaves ADD_PROFILE alone; the left soft key takes it.
    EXPECT_FALSE(rows[3]->getAction(GUI_EVENT_FIRE));
    EXPECT_TRUE(rows[3]->getAction(GUI_EVENT_SOFT_LEFT));

    std::vector<DRef<GUIWidget>> menuRows = rowsOf(menu);
    ASSERT_EQ(2u, menuRows.size());
    EXPECT_EQ(u"SELECT", textOf(menuRows[0]));
    EXPECT_EQ(u"DELETE", textOf(menuRows[1]));
    EXPECT_EQ(u"BACK", softKey(menu, true));
    EXPECT_EQ(u"", softKey(menu, false));
    EXPECT_EQ(3 * h17(), panelOf(menu)->bounds.height);
    // activate took the choose command off the queue before anything handled it, so the profile is
    // chosen by hand before SELECT runs.
    g.records().chooseProfile(0);
    std::vector<DRef<GUIAction>> select = activate(menuRows[0]);
    EXPECT_EQ((std::vector<int32_t> {GUI_ACTION_POP_SCREEN, GUI_ACTION_PUSH_SCREEN, ACTION_PROFILES}), types(select));
    // This push carries no screen. The list comes from ACTION_PROFILES behind it, the command that
    // another test posts to open the list.
    EXPECT_FALSE(select[1]->argument);
    EXPECT_EQ((std::vector<int32_t> {GUI_ACTION_POP_SCREEN, ACTION_DELETE_PROFILE}), types(activate(menuRows[1])));
    // One profile menu serves every profiles screen.
    screens::createProfilesScreen(g);
    EXPECT_EQ(menu, g.screens().held(ScreenId::kProfileMenu));
}

TEST_F(ProfilesTest, RowsPastTheProfileCodesPostNoCommand)
{
    ScreenContext& g = start();
    // A list longer than the codes reach, as no add makes it.
    DRef<Profiles> p = players();
    // The count and the names are replaced together, because the screen makes a row for each index
    // below the count and reads its name.
    p->count = Profiles::kMaxProfiles + 2;
    p->names = newRef<DObjectArray>(p->count);
    for (int32_t i = 0; i < p->count; ++i) {
        p->names->at(i) = (str(u"P") + i).get();
    }
    DRef<GUIWidget> screen = screens::createProfilesScreen(g);
    std::vector<DRef<GUIWidget>> rows = rowsOf(screen);
    EXPECT_EQ((std::vector<int32_t> {ACTION_CHOOSE_PROFILE + 49, GUI_ACTION_PUSH_SCREEN}), types(activate(rows[49])));
    // The row drops the push as well as the choice. A profile menu opened without a new choice
    // would work on the player chosen before.
    EXPECT_TRUE(activate(rows[50]).empty());
    EXPECT_TRUE(activate(rows[51]).empty());
    // The panel stops at five eighths of the screen, cut to whole rows, and scrolls.
    EXPECT_EQ(g.kit().wholeRowsHeight(kHeight * 5 / 8), panelOf(screen)->bounds.height);
}

TEST_F(ProfilesTest, SelectLoadsTheChosenPlayersDataAndEndsTheGameOnlyForAnotherPlayer)
{
    ScreenContext& g = start();
    addPlayers({u"Ann", u"Bo"});
    // Bo (current, the last added) has reached classic level 3; Ann nothing.
    g.flow().setReached(kModeClassic, 3);
    // SELECT reads a player's data from what was saved. Without this call Bo's level 3 would be
    // lost once Ann's data takes its place.
    g.records().saveConfig();
    struct Case {
        int32_t chosen;
        int32_t classicReached;
        bool inGameAfter;
    };
    // The order matters, as each pass starts with the player the last one left current. Bo selects
    // himself and the game goes on; Ann has reached 0 and ends it; going back to Bo brings the 3
    // back but ends the game too, since the player changed.
    for (const Case& c : {Case {1, 3, true}, Case {0, 0, false}, Case {1, 3, false}}) {
        SCOPED_TRACE(c.chosen);
        g.flow().interrupt();
        // Any level other than 0 will do: it makes the reset to 0 visible, which happens even when
        // the same player is selected.
        StateProbe::setLevel(g.flow(), 7);
        // Holding the old board keeps it alive, so a new board cannot get the same address and
        // pass for the old one.
        DRef<CBoard> board = g.flow().board();
        screens::createProfilesScreen(g);
        g.records().chooseProfile(c.chosen);
        activate(rowsOf(g.screens().held(ScreenId::kProfileMenu))[0]);
        EXPECT_EQ(c.chosen, players()->getCurrent());
        EXPECT_EQ(c.classicReached, g.flow().reached(kModeClassic));
        EXPECT_EQ(0, g.flow().level());
        EXPECT_NE(board, g.flow().board());
        EXPECT_EQ(c.inGameAfter, g.flow().inGame());
    }
}

// The player chosen is the one the next start opens with, with that
// player's levels, not the one last added.
TEST_F(ProfilesTest, TheNextStartOpensWithThePlayerSelected)
{
    ScreenContext& g = start();
    addPlayers({u"Ann", u"Bo"});
    // Bo is current and has reached 3, so a start that opened with the last added player would
    // show Bo and 3 instead of Ann and 0.
    g.flow().setReached(kModeClassic, 3);
    g.records().saveConfig();
    screens::createProfilesScreen(g);
    g.records().chooseProfile(0);
    activate(rowsOf(g.screens().held(ScreenId::kProfileMenu))[0]);
    ASSERT_EQ(0, players()->getCurrent());
    // No saveConfig call stands between SELECT and this release, so the test does not store the
    // selection itself. The context g belongs to the released game and is not used past this
    // point.
    game().release();
    forgetGame();

    ScreenContext& again = start();
    EXPECT_EQ(u"Ann", std::u16string(again.records().playerName()->view()));
    EXPECT_EQ(0, again.flow().reached(kModeClassic));
}

TEST_F(ProfilesTest, RowsOpenTheProfileMenuByKeysAndStylusAndBackReturns)
{
    ScreenContext& g = start();
    addPlayers({u"Ann", u"Bo", u"Cy"});
    DRef<GUIWidget> screen = screens::createProfilesScreen(g);
    g.pushScreen(screen);
    settle();
    std::vector<DRef<GUIWidget>> rows = rowsOf(screen);
    key(kDown);
    EXPECT_TRUE(rows[1]->hasState(GUI_STATE_FOCUSED));
    key(kFire);
    EXPECT_EQ(g.screens().held(ScreenId::kProfileMenu), top());
    key(kSoftRight);
    EXPECT_EQ(screen, top());

    // Tapping the third row opens the menu in one step, although the keys had left the focus on
    // the second.
    touch(rows[2]);
    EXPECT_EQ(g.screens().held(ScreenId::kProfileMenu), top());
    key(kSoftRight);
    // The fire key passes over ADD_PROFILE (the tap left the focus on the row above).
    key(kDown);
    ASSERT_TRUE(rows[3]->hasState(GUI_STATE_FOCUSED));
    key(kFire);
    // Had the fire key taken ADD_PROFILE, the state would now be the name entry. Both the screen
    // and the state must be unchanged.
    EXPECT_EQ(screen, top());
    EXPECT_EQ(ScreenStates::kMenus, g.states().current());
    // BACK leaves the list.
    const int32_t below = screens() - 1;
    key(kSoftRight);
    EXPECT_EQ(below, screens());
}

TEST_F(ProfilesTest, SelectAndDeleteThroughTheCommands)
{
    ScreenContext& g = start();
    addPlayers({u"Ann", u"Bo", u"Cy"});
    g.postAction(ACTION_PROFILES);
    settle();
    DRef<GUIWidget> list = top();
    ASSERT_EQ(g.screens().held(ScreenId::kProfiles), list);
    // Gives the index of the first row with its own font, or -1 if there is none. It looks at
    // top(), so it has to be called while the list is the top screen.
    auto whiteRow = [&] {
        std::vector<DRef<GUIWidget>> rows = rowsOf(top());
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i]->getText()->getFont()) {
                return int32_t(i);
            }
        }
        return -1;
    };
    EXPECT_EQ(2, whiteRow());

    // SELECT Bo while a game is interrupted: Bo is current and the game is over.
    g.flow().interrupt();
    // The focus starts on row 0, so one step down reaches Bo. The first fire opens the profile
    // menu for index 1 and the second takes SELECT, which has the focus there.
    key(kDown);
    key(kFire);
    EXPECT_EQ(1, g.records().chosenProfile());
    key(kFire);
    EXPECT_EQ(1, players()->getCurrent());
    EXPECT_FALSE(g.flow().inGame());
    // SELECT replaces the list with a new one, on which the white row has moved from 2 to 1. The
    // variable list still refers to the old screen.
    EXPECT_NE(list, top());
    EXPECT_EQ(g.screens().held(ScreenId::kProfiles), top());
    EXPECT_EQ(1, whiteRow());

    // DELETE Ann, not the current player: at once.
    key(kFire);
    // The new list has the focus on Ann again, and the profile menu still has it on SELECT, so one
    // step down leads to DELETE.
    key(kDown);
    key(kFire);
    ASSERT_EQ(2, players()->count);
    EXPECT_EQ(u"Bo", std::u16string(players()->getName(0)->view()));
    // Bo moves from index 1 to 0 when Ann goes, and the current index has to move along, or it
    // would point at Cy.
    EXPECT_EQ(0, players()->getCurrent());
    EXPECT_EQ(g.screens().held(ScreenId::kProfiles), top());

    // DELETE Bo, the current player: asked first; NO keeps it, YES deletes it.
    // The kept profile menu still has DELETE focused.
    for (bool yes : {false, true}) {
        key(kFire);
        ASSERT_TRUE(rowsOf(top())[1]->hasState(GUI_STATE_FOCUSED));
        key(kFire);
        EXPECT_EQ(u"YES", softKey(top(), false));
        // Opening the question deletes nothing yet; the count changes with the answer. YES is on
        // the left soft key and NO on the right.
        EXPECT_EQ(2, players()->count);
        // NO goes first because it keeps the player and leads back to the list, so the second pass
        // can repeat the same keys and answer YES.
        key(yes ? kSoftLeft : kSoftRight);
    }
    ASSERT_EQ(1, players()->count);
    EXPECT_EQ(u"Cy", std::u16string(players()->getName(0)->view()));
    EXPECT_EQ(g.screens().held(ScreenId::kProfiles), top());
    EXPECT_EQ(2u, rowsOf(top()).size());
}

TEST_F(ProfilesTest, AddProfileTakesANameAndComesBackToTheList)
{
    ScreenContext& g = start();
    addPlayers({u"Ann"});
    // The main menu's CHANGE_PROFILE row, tapped with the stylus.
    GUIEngine::getInstance()->popAllScreens();
    g.pushScreen(g.screens().held(ScreenId::kMenu));
    settle();
    // The menu row may carry the key or the translated text, so the search below accepts both.
    const std::u16string label(texts()->getString(str(u"CHANGE_PROFILE"))->view());
    // A std::function is used because the search calls itself. It goes depth first, returns the
    // first match and gives a null reference when a branch has none.
    std::function<DRef<GUIWidget>(const DRef<GUIWidget>&)> find = [&](const DRef<GUIWidget>& w) {
        if (textOf(w) == u"CHANGE_PROFILE" || textOf(w) == label) {
            return w;
        }
        DRef<DVector> children = w->getChildren(0);
        for (int32_t i = 0; i < children->size(); ++i) {
            if (DRef<GUIWidget> hit = find(DRef<GUIWidget>(static_cast<GUIWidget*>(children->elementAt(i))))) {
                return hit;
            }
        }
        return DRef<GUIWidget>();
    };
    DRef<GUIWidget> change = find(g.screens().held(ScreenId::kMenu));
    ASSERT_TRUE(change);
    touch(change);
    DRef<GUIWidget> list = top();
    ASSERT_EQ(g.screens().held(ScreenId::kProfiles), list);
    // With one player, a single step down goes from Ann to ADD_PROFILE in row 1.
    key(kDown);
    for (bool typed : {false, true}) {
        // After the way back the focus is still on ADD_PROFILE.
        ASSERT_TRUE(rowsOf(top())[1]->hasState(GUI_STATE_FOCUSED));
        // The left soft key is used because ADD_PROFILE has no action for the fire key.
        key(kSoftLeft);
        ASSERT_EQ(ScreenStates::kNameEntry, g.states().current());
        if (typed) {
            // The keyboard's result is set directly instead of typing letters: a name with done
            // stands for a finished entry, back for leaving without one. Settling then lets the
            // name entry act on it.
            g.states().letterKeyboard()->name = str(u"Bo");
            g.states().letterKeyboard()->done = 1;
        } else {
            g.states().letterKeyboard()->back = 1;
        }
        settle();
        EXPECT_EQ(ScreenStates::kMenus, g.states().current());
        EXPECT_EQ(typed ? 2 : 1, players()->count);
        // Back returns to the same list; a new player to a new one with its row in white.
        EXPECT_EQ(typed, list != top());
        EXPECT_EQ(g.screens().held(ScreenId::kProfiles), top());
    }
    // The rows are now Ann, Bo and ADD_PROFILE. The new player is current without a SELECT, so the
    // white font is on row 1.
    std::vector<DRef<GUIWidget>> rows = rowsOf(top());
    ASSERT_EQ(3u, rows.size());
    EXPECT_EQ(1, players()->getCurrent());
    EXPECT_TRUE(rows[1]->getText()->getFont());
}

}  // namespace
