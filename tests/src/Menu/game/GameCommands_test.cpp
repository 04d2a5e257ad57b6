// The game's command loop on the default data: every command code against
// what it does, the codes that do nothing, commands that post commands in
// the same frame, the exit key, a failing command, and the name entry.
#include "src/Menu/game/WidgetIds.h"
#include "src/Menu/game/GameFixture.h"

#include "basalt/src/win/microedition/rms/DRecordStore.h"
#include "platform/Shell.h"
#include "projects/guilib/GUIModalScreen.h"
#include "projects/guilib/GUISlider.h"
#include "projects/guilib/GUIText.h"
#include "src/Menu/game/ActionCodes.h"
#include "src/Menu/game/GameCommands.h"
#include "src/Menu/records/Profiles.h"
#include "src/Menu/screens/LevelScreens.h"
#include "src/Menu/screens/MenuScreens.h"
#include "src/Menu/screens/SettingsScreens.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace gametest;

// Answers the text key a widget carries. A null widget, a widget without a text and a text without
// a key all give an empty string, so a check against a missing row fails with a readable mismatch
// instead of reading through a null reference.
std::string keyOf(const DRef<GUIWidget>& w)
{
    DRef<GUIText> text = w ? w->getText() : nullptr;
    return text && text->key ? text->key->toPlatformText() : std::string();
}

// Whether the widget or one of its descendants shows the text key.
bool showsKey(const DRef<GUIWidget>& w, const std::string& key)
{
    // A null widget shows nothing, so callers can pass top() even when no screen is left.
    if (!w) {
        return false;
    }
    // The widget itself is tested before its children, and the first match ends the search. The
    // key has to be non-empty: keyOf answers an empty string for a widget without a key, so an
    // empty key would match the first such widget.
    if (keyOf(w) == key) {
        return true;
    }
    // Children sit in three layers, each with its own list, and the search goes down through each
    // of them in turn.
    for (int32_t layer = 0; layer < 3; ++layer) {
        for (int32_t i = 0; i < w->layers[size_t(layer)]->size(); ++i) {
            if (showsKey(DRef<GUIWidget>(w->childAt(layer, i)), key)) {
                return true;
            }
        }
    }
    return false;
}

// Answers the words held in the text's source, where keyOf answers its key. The language tests
// need this one because they look for the language's own name, such as Deutsch, inside the row.
std::string textOf(const DRef<GUIWidget>& w)
{
    DRef<GUIText> text = w ? w->getText() : nullptr;
    return text && text->source ? text->source->toPlatformText() : std::string();
}

// Builds a plain widget of 100 by 20 with the given id. With a parent it is added there and the
// result of addChild is returned; without one the caller holds the only reference and must keep
// it.
DRef<GUIWidget> widget(int32_t id, const DRef<GUIWidget>& parent = nullptr)
{
    DRef<GUIWidget> w = newRef<GUIWidget>(id);
    w->setBounds(0, 0, 100, 20);
    return parent ? parent->addChild(w) : w;
}

// Opens the store with the create flag off, so asking does not bring the store into being. An
// exception of the library's base type counts as not there.
bool storeExists(const std::u16string& name)
{
    try {
        DRecordStore::openRecordStore(DString::fromUnits(name.data(), int32_t(name.size())), false);
        return true;
    } catch (DExceptionBase&) {
        return false;
    }
}

// The game is started once and its context is then reused, so tests begin with fresh() to undo
// what an earlier test or table case left in the flow, the states, the screens and the queue. The
// language, the sound and the options are not reset there; a test that depends on them sets them
// itself.
class GameCommandsTest : public GameTest {
protected:
    // A started game with no screens, nothing queued and no game running.
    ScreenContext& fresh()
    {
        if (!started()) {
            start();
        }
        ScreenContext& g = context();
        // Screens and queued actions go first, so that nothing left over from the case before can
        // run against the state set up below.
        clean();
        g.flow().endInterruptedGame();
        StateProbe::setMapEntered(g.states(), false);
        StateProbe::setMode(g.flow(), kModeClassic);
        StateProbe::setLevel(g.flow(), 0);
        for (int32_t mode = 0; mode < kGameModes; ++mode) {
            g.flow().setReached(mode, 0);
        }
        // The loop above also set hot seat to 0, so this line has to follow it. Hot seat differs
        // from the other modes in having its levels open from the beginning.
        g.flow().setReached(kModeHotSeat, 5);
        StateProbe::enter(g.states(), ScreenStates::kMenus);
        // The flow rests in the failed state, so a test that expects kPlaying can tell that its
        // command really started a level, and one that still finds kLevelFailed can tell that
        // nothing was started.
        StateProbe::enter(g.flow(), LevelFlow::kLevelFailed);
        return g;
    }
    void clean()
    {
        DRef<GUIEngine> engine = GUIEngine::getInstance();
        // Screens are popped before the queue is emptied, so an action posted by the popping would
        // be thrown away as well.
        engine->popAllScreens();
        // nextAction takes an action off the queue and answers null when there is none left, so
        // the empty body is enough to drain it.
        while (engine->nextAction()) {}
    }
    // Posts one command as a binding does and runs the frame's loop.
    void run(int32_t code, const DRef<GUIWidget>& target = nullptr, const DRef<DObject>& argument = nullptr)
    {
        DRef<GUIAction> action = newRef<GUIAction>(code, 0, argument, nullptr);
        action->target = target;
        GUIEngine::getInstance()->postAction(action);
        commands::process(context(), canvasFrame());
    }
    // The types queued now, left queued.
    std::vector<int32_t> queued()
    {
        DRef<GUIEngine> engine = GUIEngine::getInstance();
        std::vector<DRef<GUIAction>> actions;
        // All actions are taken out before the first is put back. Posting inside this loop would
        // feed it its own actions and it would never end.
        while (DRef<GUIAction> a = engine->nextAction()) {
            actions.push_back(a);
        }
        std::vector<int32_t> types;
        for (const DRef<GUIAction>& a : actions) {
            types.push_back(a->type);
            engine->postAction(a);
        }
        return types;
    }
};

// Runs a table of cases, each on a fresh game: before() prepares the state and names the target,
// the code is posted and processed, and check() looks at the result. The cases share no state that
// fresh() resets, so a new one can go anywhere in the table.
TEST_F(GameCommandsTest, EachCodeAndRangeHasItsEffect)
{
    struct Case {
        const char* what;
        int32_t code;
        // Prepares the game; answers the action's target.
        std::function<DRef<GUIWidget>(ScreenContext&)> before;
        std::function<void(ScreenContext&)> check;
    };
    // Carries a widget from a case's before() to its check(). The lambdas capture it by reference,
    // so it has to be declared ahead of them, and a case that reads it must set it first or it
    // sees the widget of an earlier case.
    DRef<GUIWidget> kept;
    auto none = [&](ScreenContext&) { return DRef<GUIWidget>(); };
    // Puts a plain screen on the stack in place of the one the command was chosen from. The check
    // can then tell from the screen count, or from kept being on top, whether the command closed
    // it. The action itself gets no target.
    auto pushKept = [&](ScreenContext& g) {
        kept = widget(-1);
        g.pushScreen(kept);
        return DRef<GUIWidget>();
    };
    // Selects the first language through its command, called directly and not queued, because
    // fresh() leaves the language as the last case had it. This loads the English texts and
    // addresses, so the checks can see which of the two the next command changes.
    auto english = [&](ScreenContext& g) {
        commands::run(g, newRef<GUIAction>(ACTION_CHOOSE_LANGUAGE, 0, nullptr, nullptr));
        // The arrow inside the language row.
        kept = widget(widgetid::kLanguageRow);
        // The target is the arrow and not the row, so the command has to find its way from the
        // arrow up to the row it labels.
        return widget(-1, kept);
    };
    const Case cases[] = {
        {"choosing a language reloads its texts and addresses", ACTION_CHOOSE_LANGUAGE + 1, english,
            [&](ScreenContext&) {
                EXPECT_EQ("de", LangInfo::currentId()->toPlatformText());
                EXPECT_EQ("Ja", texts()->getString(str(u"YES"))->toPlatformText());
                EXPECT_EQ("http://www.example.com/de/",
                    context().options().urls()->getString(str(u"VENDOR_URL"))->toPlatformText());
            }},
        {"the next language keeps the addresses and labels the row", ACTION_LANGUAGE_NEXT, english,
            [&](ScreenContext&) {
                EXPECT_EQ("de", LangInfo::currentId()->toPlatformText());
                EXPECT_EQ("Ja", texts()->getString(str(u"YES"))->toPlatformText());
                // The texts are already German here while the addresses are still the English
                // ones. Stepping through the languages differs in this from choosing one, which
                // reloads both.
                EXPECT_EQ("http://www.example.com/en/",
                    context().options().urls()->getString(str(u"VENDOR_URL"))->toPlatformText());
                EXPECT_NE(std::string::npos, textOf(kept).find("Deutsch"));
            }},
        {"the next language after the last is the first", ACTION_LANGUAGE_NEXT,
            [&](ScreenContext&) {
                // The data has two languages, 0 and 1, so one step on from 1 wraps round to 0. No
                // target is given, which also shows that the step works without a row to label.
                LangInfo::select(1);
                return DRef<GUIWidget>();
            },
            [&](ScreenContext&) { EXPECT_EQ(0, LangInfo::currentIndex()); }},
        {"the previous language before the first is the last", ACTION_LANGUAGE_PREVIOUS,
            [&](ScreenContext&) {
                // One step back from 0 must give 1, the last index, and not -1.
                LangInfo::select(0);
                return DRef<GUIWidget>();
            },
            [&](ScreenContext&) { EXPECT_EQ(1, LangInfo::currentIndex()); }},
        {"pointer mode 0 less one is 1, saved", ACTION_CONTROL_MODE_PREVIOUS,
            [&](ScreenContext& g) {
                // There are two pointer modes, so one step back from 0 wraps to 1. The row itself
                // is the target here, while the next case goes through an arrow inside it.
                g.options().setPointerMode(0);
                kept = widget(widgetid::kPointerRow);
                return kept;
            },
            [&](ScreenContext& g) {
                EXPECT_EQ(1, g.options().pointerMode());
                EXPECT_EQ("MOUSE1", keyOf(kept));
                // The mode in memory is put back to 0 before loading, so the 1 found afterwards
                // can have come only from the saved configuration.
                g.options().setPointerMode(0);
                g.records().loadConfig();
                EXPECT_EQ(1, g.options().pointerMode());
            }},
        {"pointer mode 1 plus one is 0, from the row's arrow", ACTION_CONTROL_MODE_NEXT,
            [&](ScreenContext& g) {
                g.options().setPointerMode(1);
                kept = widget(widgetid::kPointerRow);
                return widget(-1, kept);
            },
            [&](ScreenContext& g) {
                EXPECT_EQ(0, g.options().pointerMode());
                EXPECT_EQ("MOUSE0", keyOf(kept));
            }},
        {"a level above the reached one only becomes current", ACTION_CHOOSE_LEVEL + 3,
            [&](ScreenContext& g) {
                // Level 2 is the highest reached and the code asks for 3. The level becomes
                // current, but the list stays on top and the flow stays in the failed state, so
                // nothing starts.
                g.flow().setReached(kModeClassic, 2);
                return pushKept(g);
            },
            [&](ScreenContext& g) {
                EXPECT_EQ(3, g.flow().level());
                EXPECT_EQ(kept, top());
                EXPECT_EQ(LevelFlow::kLevelFailed, g.flow().state());
            }},
        {"the reached level pops the list and starts", ACTION_CHOOSE_LEVEL + 2,
            [&](ScreenContext& g) {
                // The same limit of 2 with level 2 asked for: a level equal to the reached one may
                // be played. The list is popped before the start screen is pushed, which leaves
                // one screen and not two.
                g.flow().setReached(kModeClassic, 2);
                return pushKept(g);
            },
            [&](ScreenContext& g) {
                EXPECT_EQ(2, g.flow().level());
                EXPECT_EQ(1, screens());
                EXPECT_EQ(g.screens().held(ScreenId::kLevelStart), top());
                EXPECT_EQ(LevelFlow::kPlaying, g.flow().state());
            }},
        {"a profile row chooses it", ACTION_CHOOSE_PROFILE + 4, none,
            [&](ScreenContext& g) { EXPECT_EQ(4, g.records().chosenProfile()); }},
        {"settings hidden saves the configuration", ACTION_SETTINGS_HIDDEN,
            [&](ScreenContext& g) {
                // The value is changed in memory alone. The check clears it to 0 and loads the
                // configuration, so getting 7 back proves that the command wrote it.
                g.flow().setReached(kModePuzzle, 7);
                return DRef<GUIWidget>();
            },
            [&](ScreenContext& g) {
                g.flow().setReached(kModePuzzle, 0);
                g.records().loadConfig();
                EXPECT_EQ(7, g.flow().reached(kModePuzzle));
            }},
        {"controls", ACTION_CONTROLS, none,
            [&](ScreenContext& g) { EXPECT_EQ(ScreenStates::kKeyBindings, g.states().current()); }},
        {"menus", ACTION_MENUS,
            [&](ScreenContext& g) {
                StateProbe::enter(g.states(), ScreenStates::kBoard);
                return DRef<GUIWidget>();
            },
            [&](ScreenContext& g) { EXPECT_EQ(ScreenStates::kMenus, g.states().current()); }},
        {"add profile", ACTION_ADD_PROFILE, none,
            [&](ScreenContext& g) { EXPECT_EQ(ScreenStates::kNameEntry, g.states().current()); }},
        {"the classic mode, after the mode choice goes", ACTION_CLASSIC_GAME, pushKept,
            [&](ScreenContext& g) {
                EXPECT_EQ(kModeClassic, g.flow().mode());
                EXPECT_EQ(1, screens());
                EXPECT_EQ(g.screens().held(ScreenId::kLevelStart), top());
            }},
        {"progress", ACTION_PROGRESS_GAME, pushKept,
            [&](ScreenContext& g) {
                EXPECT_EQ(kModeProgress, g.flow().mode());
                EXPECT_EQ(ScreenStates::kMap, g.states().current());
            }},
        {"arcade", ACTION_ARCADE_GAME, pushKept, [&](ScreenContext& g) { EXPECT_EQ(kModeArcade, g.flow().mode()); }},
        {"puzzle", ACTION_PUZZLE_GAME, pushKept, [&](ScreenContext& g) { EXPECT_EQ(kModePuzzle, g.flow().mode()); }},
        {"unlimited", ACTION_ANLIM_GAME, pushKept,
            [&](ScreenContext& g) {
                EXPECT_EQ(kModeUnlimited, g.flow().mode());
                EXPECT_EQ(1, screens());
            }},
        {"hot seat keeps the main menu under its level list", ACTION_HOTSEAT_GAME, pushKept,
            [&](ScreenContext& g) {
                EXPECT_EQ(kModeHotSeat, g.flow().mode());
                // Two screens: the kept one stays below and the level list lies on top of it. In
                // the classic and unlimited cases the kept screen is gone and one screen is left.
                EXPECT_EQ(2, screens());
                EXPECT_NE(kept, top());
            }},
        {"the interrupted game ends", ACTION_END_INTERRUPTED_GAME,
            [&](ScreenContext& g) {
                g.flow().interrupt();
                return DRef<GUIWidget>();
            },
            [&](ScreenContext& g) { EXPECT_FALSE(g.flow().inGame()); }},
        {"the language label anywhere in the menu", ACTION_LANGUAGE_LABEL,
            [&](ScreenContext&) {
                LangInfo::select(0);
                DRef<GUIWidget> menu = widget(-1);
                // The row lies two levels below the target, inside the menu panel, so the command
                // has to search down through the whole menu for it.
                kept = widget(widgetid::kLanguageRow, widget(widgetid::kMenuPanel, menu));
                return menu;
            },
            [&](ScreenContext&) { EXPECT_NE(std::string::npos, textOf(kept).find("English")); }},
        {"continue goes back to the board", ACTION_CONTINUE,
            [&](ScreenContext& g) {
                g.flow().interrupt();
                return DRef<GUIWidget>();
            },
            [&](ScreenContext& g) {
                EXPECT_EQ(ScreenStates::kBoard, g.states().current());
                EXPECT_EQ(LevelFlow::kPlaying, g.flow().state());
            }},
        {"continue without an interrupted game does nothing", ACTION_CONTINUE, none,
            [&](ScreenContext& g) {
                EXPECT_EQ(ScreenStates::kMenus, g.states().current());
                EXPECT_EQ(LevelFlow::kLevelFailed, g.flow().state());
            }},
        {"restart outside a game starts the level", ACTION_RESTART_LEVEL,
            [&](ScreenContext& g) {
                // No game is interrupted, so the restart asks no question and level 4 starts at
                // once. Restarting during a game is covered by a test of its own.
                StateProbe::setLevel(g.flow(), 4);
                return DRef<GUIWidget>();
            },
            [&](ScreenContext& g) {
                EXPECT_EQ(4, g.flow().level());
                EXPECT_EQ(g.screens().held(ScreenId::kLevelStart), top());
            }},
        {"disconnect from the map: menu back, in-game rows hidden in the same frame", ACTION_DISCONNECT,
            [&](ScreenContext& g) {
                // The game is interrupted before the menu is rebuilt, so the held menu is one
                // built with a game under way. The check then finds its rows hidden with no
                // further call to process, so the update has to happen in the frame of the
                // disconnect.
                g.flow().interrupt();
                StateProbe::setMapEntered(g.states(), true);
                g.screens().rebuild(ScreenId::kMenu);
                return DRef<GUIWidget>();
            },
            [&](ScreenContext& g) {
                EXPECT_FALSE(g.flow().inGame());
                EXPECT_EQ(0, g.states().mapEntered());
                EXPECT_EQ(g.screens().held(ScreenId::kMenu), top());
                EXPECT_FALSE(g.screens()
                                 .held(ScreenId::kMenu)
                                 ->findChild(widgetid::kContinueRow, true)
                                 ->hasState(GUI_STATE_VISIBLE));
                EXPECT_FALSE(g.screens()
                                 .held(ScreenId::kMenu)
                                 ->findChild(widgetid::kRestartRow, true)
                                 ->hasState(GUI_STATE_VISIBLE));
            }},
        {"start mode", ACTION_START_MODE, none,
            [&](ScreenContext& g) { EXPECT_EQ(g.screens().held(ScreenId::kLevelStart), top()); }},
        {"a new progress game asks first", ACTION_NEW_GAME,
            [&](ScreenContext& g) {
                // Progress is the mode with a saved game to lose, so it gets a question and the
                // map is not entered yet. The next case runs the same code in classic mode, where
                // the level starts straight away.
                StateProbe::setMode(g.flow(), kModeProgress);
                return DRef<GUIWidget>();
            },
            [&](ScreenContext& g) {
                EXPECT_TRUE(showsKey(top(), "ASK_DELETE_SAVE"));
                EXPECT_EQ(ScreenStates::kMenus, g.states().current());
            }},
        {"a new game of another mode starts it", ACTION_NEW_GAME, none,
            [&](ScreenContext& g) { EXPECT_EQ(g.screens().held(ScreenId::kLevelStart), top()); }},
        {"nothing saved: the reached level starts", ACTION_CONTINUE_SAVED_GAME,
            [&](ScreenContext& g) {
                // With no saved game to load, the level comes from the reached value: reached 3
                // starts level 3, although fresh() left the current level at 0.
                g.flow().setReached(kModeClassic, 3);
                return DRef<GUIWidget>();
            },
            [&](ScreenContext& g) {
                EXPECT_EQ(3, g.flow().level());
                EXPECT_EQ(g.screens().held(ScreenId::kLevelStart), top());
            }},
        {"nothing saved in hot seat: the level list", ACTION_CONTINUE_SAVED_GAME,
            [&](ScreenContext& g) {
                StateProbe::setMode(g.flow(), kModeHotSeat);
                return DRef<GUIWidget>();
            },
            [&](ScreenContext& g) {
                // One screen is open and it is not the level start, so hot seat stops at the list
                // for the players to choose a level.
                EXPECT_EQ(1, screens());
                EXPECT_NE(g.screens().held(ScreenId::kLevelStart), top());
            }},
        {"back to the board", ACTION_BACK_TO_BOARD, none,
            [&](ScreenContext& g) { EXPECT_EQ(ScreenStates::kBoard, g.states().current()); }},
        {"the online wait is cancelled", ACTION_CANCEL_ONLINE,
            [&](ScreenContext& g) {
                StateProbe::enter(g.states(), ScreenStates::kOnlineWait);
                return pushKept(g);
            },
            [&](ScreenContext& g) {
                EXPECT_EQ(0, screens());
                EXPECT_EQ(ScreenStates::kMenus, g.states().current());
            }},
        {"the sound question over a new main menu", ACTION_ASK_SOUND,
            [&](ScreenContext& g) {
                // The old menu is held on to, so it stays alive and a newly built one cannot be
                // mistaken for it by having the same address.
                kept = g.screens().held(ScreenId::kMenu);
                return DRef<GUIWidget>();
            },
            [&](ScreenContext& g) {
                EXPECT_NE(kept, g.screens().held(ScreenId::kMenu));
                EXPECT_TRUE(showsKey(top(), "ENABLE_SOUND"));
            }},
        {"in game the menu shows CONTINUE and RESTART_LEVEL, never DISCONNECT", ACTION_MENU_ITEMS,
            [&](ScreenContext& g) {
                // The main menu, its in-game rows hidden, over a game interrupted since.
                g.screens().rebuild(ScreenId::kMenu);
                g.flow().interrupt();
                return g.screens().held(ScreenId::kMenu);
            },
            [&](ScreenContext& g) {
                EXPECT_TRUE(g.screens()
                                .held(ScreenId::kMenu)
                                ->findChild(widgetid::kContinueRow, true)
                                ->hasState(GUI_STATE_VISIBLE));
                EXPECT_TRUE(g.screens()
                                .held(ScreenId::kMenu)
                                ->findChild(widgetid::kRestartRow, true)
                                ->hasState(GUI_STATE_VISIBLE));
                EXPECT_FALSE(g.screens()
                                 .held(ScreenId::kMenu)
                                 ->findChild(widgetid::kDisconnectRow, true)
                                 ->hasState(GUI_STATE_VISIBLE));
                // Both start at -1 so that a call which left them alone would fail the check.
                // Continue is expected at 0 because it is the first row shown; rows hidden above
                // it must take no space.
                int32_t x = -1, y = -1;
                g.screens().held(ScreenId::kMenu)->findChild(widgetid::kContinueRow, true)->getPosition(x, y);
                EXPECT_EQ(0, y) << "the shown rows are stacked from the top";
            }},
        {"the next level", ACTION_NEXT_LEVEL, none,
            [&](ScreenContext& g) {
                // fresh() set level 0, so the next one is 1, and it is started as well as made
                // current.
                EXPECT_EQ(1, g.flow().level());
                EXPECT_EQ(g.screens().held(ScreenId::kLevelStart), top());
            }},
        {"a local table", ACTION_SHOW_LOCAL_TABLE + 2, none, [&](ScreenContext&) { EXPECT_EQ(1, screens()); }},
        {"the map", ACTION_MAP, none, [&](ScreenContext& g) { EXPECT_EQ(ScreenStates::kMap, g.states().current()); }},
        {"leaving the map drops its picture", ACTION_LEAVE_MAP,
            [&](ScreenContext& g) {
                g.states().enter(ScreenStates::kMap);
                return DRef<GUIWidget>();
            },
            [&](ScreenContext& g) {
                EXPECT_FALSE(g.states().mapImage());
                EXPECT_EQ(ScreenStates::kMenus, g.states().current());
            }},
        {"the exit question", ACTION_EXIT, none, [&](ScreenContext&) { EXPECT_TRUE(showsKey(top(), "EXIT_GAME")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " (code " << c.code << ")");
        ScreenContext& g = fresh();
        // before() runs after fresh(), since fresh() would otherwise remove the screens and the
        // state it prepares.
        DRef<GUIWidget> target = c.before(g);
        run(c.code, target);
        c.check(g);
        // Commands posted by the one under test have to run in the same frame, so nothing may be
        // left in the queue when process returns.
        EXPECT_EQ(0, GUIEngine::getInstance()->queuedCount());
    }
}

// Posts codes that no row takes and checks that the screens, the states, the level, the profile
// and the interrupted game are as they were. Such a code must be dropped quietly and must not
// throw.
TEST_F(GameCommandsTest, CodesWithoutACommandChangeNothing)
{
    for (int32_t code : {65537, 65638, 65889, 65901, 65902, 65903, 65905, 67034, 67093, 67097, 67099, 0, -1}) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        ScreenContext& g = fresh();
        // A game is interrupted first, so that a code which ended or continued it would show up in
        // inGame() or in the flow's state.
        g.flow().interrupt();
        run(code);
        EXPECT_EQ(0, screens());
        EXPECT_EQ(ScreenStates::kMenus, g.states().current());
        EXPECT_EQ(LevelFlow::kLevelFailed, g.flow().state());
        EXPECT_TRUE(g.flow().inGame());
        EXPECT_EQ(0, g.flow().level());
        EXPECT_EQ(0, g.records().chosenProfile());
    }
}

// The screen files' rows together: a code taken by two rows would run only
// the first one found, whichever file that is.
TEST(GameCommandTable, NoTwoRowsTakeTheSameCode)
{
    std::vector<CommandRow> rows;
    // The rows are copied out of their lists because the spans are const and the check needs them
    // in order of code.
    for (std::span<const CommandRow> list : commands::all()) {
        rows.insert(rows.end(), list.begin(), list.end());
    }
    // Sorted by first code, a row needs comparing only with its neighbour: if it reached into a
    // later row, it would also reach into the one right after it.
    std::sort(rows.begin(), rows.end(), [](const CommandRow& a, const CommandRow& b) { return a.first < b.first; });
    for (size_t i = 0; i < rows.size(); ++i) {
        // A row with a count of 0 would take no code at all and still pass the range check below,
        // so it is caught here.
        EXPECT_GT(rows[i].count, 0) << rows[i].first;
        EXPECT_TRUE(rows[i].run) << rows[i].first;
        if (i + 1 < rows.size()) {
            // A row covers first up to first + count - 1. With first 10 and count 3 it takes 10,
            // 11 and 12, so the next row may begin at 13, which is why equal is allowed.
            EXPECT_LE(rows[i].first + rows[i].count, rows[i + 1].first) << rows[i].first;
        }
    }
    EXPECT_FALSE(commands::find(ACTION_CALLBACK_ONLY));
    // Checks both sides of a range's end: the code just past the last language belongs to no row,
    // while the last profile code below still finds the row that begins at the first profile.
    EXPECT_FALSE(commands::find(ACTION_CHOOSE_LANGUAGE + kActionLanguageCount));
    EXPECT_EQ(ACTION_CHOOSE_PROFILE, commands::find(ACTION_CHOOSE_PROFILE + kActionProfileCount - 1)->first);
}

// Answers the restart question once with YES and once with NO. The key event only queues actions,
// so the order can be read from the queue before process carries them out.
TEST_F(GameCommandsTest, RestartInGameAsksAndYesQueuesPopEndAndRestartInThatOrder)
{
    for (bool yes : {true, false}) {
        ScreenContext& g = fresh();
        g.flow().interrupt();
        StateProbe::setLevel(g.flow(), 2);
        run(ACTION_RESTART_LEVEL);
        DRef<GUIWidget> question = top();
        ASSERT_TRUE(showsKey(question, "TERMINATE_CURRENT_GAME"));
        // The left soft key is YES and the right one is NO.
        question->handleEvent(yes ? GUI_EVENT_SOFT_LEFT : GUI_EVENT_SOFT_RIGHT, false, nullptr, 0);
        if (yes) {
            // The game has to be ended before the restart runs. A restart during a game asks the
            // question, so the other order would ask it again and not start the level. The pop
            // comes first so that the question does not stay under the new screen.
            EXPECT_EQ((std::vector<int32_t> {GUI_ACTION_POP_SCREEN, ACTION_END_INTERRUPTED_GAME, ACTION_RESTART_LEVEL}),
                queued());
        }
        commands::process(g, canvasFrame());
        if (yes) {
            EXPECT_FALSE(g.flow().inGame());
            EXPECT_EQ(2, g.flow().level());
            EXPECT_EQ(g.screens().held(ScreenId::kLevelStart), top()) << "the level starts again";
        } else {
            EXPECT_TRUE(g.flow().inGame());
            EXPECT_EQ(0, screens()) << "NO only pops the question";
        }
    }
}

// Follows the NO answer: the delete question closes and the choice between a new game and
// continuing takes its place, so the player is not left without a screen. The right soft key means
// NO on the first screen and NEW_GAME on the second.
TEST_F(GameCommandsTest, ANewProgressGameAnsweredNoAsksNewOrContinueAgain)
{
    ScreenContext& g = fresh();
    StateProbe::setMode(g.flow(), kModeProgress);
    run(ACTION_NEW_GAME);
    top()->handleEvent(GUI_EVENT_SOFT_RIGHT, false, nullptr, 0);
    commands::process(g, canvasFrame());
    // One screen means that the delete question was popped and not just covered. The test stops
    // here if not, since the next key would go to the wrong screen.
    ASSERT_EQ(1, screens());
    EXPECT_TRUE(showsKey(top(), "ASK_NEW_CONTINUE"));
    // Its NEW_GAME key asks again.
    top()->handleEvent(GUI_EVENT_SOFT_RIGHT, false, nullptr, 0);
    commands::process(g, canvasFrame());
    EXPECT_TRUE(showsKey(top(), "ASK_DELETE_SAVE"));
}

// Checks the three ways a finished level can go: over, on to a hero dialog, or on to the next
// level. The levels with and without a dialog are looked up in the loaded data, so the test does
// not depend on fixed numbers for them.
TEST_F(GameCommandsTest, LevelDoneByResultModeAndHeroDialog)
{
    ScreenContext& g = fresh();
    const HeroesDialogRecord* after = nullptr;
    for (const HeroesDialogRecord& r : g.dialogs().records()) {
        // Takes the first dialog that comes after a level and not before it. The last level is
        // left out so that a next level exists in the progress mode.
        if (!r.beforeLevel && r.level + 1 < g.flow().count(kModeProgress)) {
            after = &r;
            break;
        }
    }
    ASSERT_TRUE(after) << "the data has a dialog after a level";
    auto dialogAfter = [&](int32_t level) {
        return std::any_of(g.dialogs().records().begin(), g.dialogs().records().end(),
            [&](const HeroesDialogRecord& r) { return !r.beforeLevel && r.level == level; });
    };
    // Finds the lowest level with no dialog after it: with dialogs after 0 and 1 but not after 2,
    // plain becomes 2.
    int32_t plain = 0;
    while (dialogAfter(plain)) {
        ++plain;
    }
    struct Case {
        const char* what;
        int32_t mode, level, result;
    };
    const Case cases[] = {
        {"failed: game state 1", kModeClassic, 3, kResultFailed},
        {"completed classic: the next level", kModeClassic, 3, kResultCompleted},
        {"a duel won by the first player is over as well", kModeHotSeat, 3, kResultCompleted},
        {"completed progress with a dialog after it", kModeProgress, after->level, kResultCompleted},
        {"completed progress without one", kModeProgress, plain, kResultCompleted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        StateProbe::setMode(g.flow(), c.mode);
        StateProbe::setLevel(g.flow(), c.level);
        StateProbe::setLastResult(g.flow(), c.result);
        // A result screen is built so that there is one to drop, and the hero dialog is forgotten
        // so that one held afterwards was made by this run.
        g.screens().rebuild(ScreenId::kLevelResult);
        g.screens().forget(ScreenId::kHeroDialog);
        run(ACTION_LEVEL_DONE);
        EXPECT_FALSE(g.screens().held(ScreenId::kLevelResult)) << "the next level end builds a new one";
        // Hot seat is tested along with failure because a won duel carries the completed result
        // but still ends there: the flow stays in the failed state and the level does not move on.
        if (c.result != kResultCompleted || c.mode == kModeHotSeat) {
            EXPECT_EQ(LevelFlow::kLevelFailed, g.flow().state());
            // The mode is compared as well as the level, since classic level 3 may have the same
            // number as the level with a dialog and must still go straight on.
            EXPECT_EQ(c.level, g.flow().level());
        } else if (c.level == after->level && c.mode == kModeProgress) {
            EXPECT_EQ(c.level, g.flow().level());
            ASSERT_TRUE(g.screens().held(ScreenId::kHeroDialog));
            EXPECT_EQ(g.screens().held(ScreenId::kHeroDialog), top());
            // The dialog on top must be the one for this level, so the current record is compared
            // by index. The level has not moved on while it is shown.
            EXPECT_EQ(after->index, g.dialogs().current().index);
        } else {
            EXPECT_EQ(c.level + 1, g.flow().level());
            EXPECT_EQ(LevelFlow::kPlaying, g.flow().state());
        }
    }
}

// Gives the command a list of five disabled rows and checks which it enables, which one it focuses
// and which stay reachable while disabled. With classic reached 2, rows 0 to 2 are enabled, row 2
// has the focus, and rows 3 and 4 are disabled.
TEST_F(GameCommandsTest, LevelListEnablesReachedRowsAndFocusesTheLast)
{
    struct Case {
        int32_t mode, reached, focused;
    };
    // Two players have every level open and begin at the first.
    for (const Case c : {Case {kModeClassic, 0, 0}, Case {kModeClassic, 2, 2}, Case {kModeHotSeat, 4, 0}}) {
        const int32_t reached = c.reached;
        ScreenContext& g = fresh();
        StateProbe::setMode(g.flow(), c.mode);
        // Overrides the hot seat value of 5 from fresh(). With 4 the last of the five rows is just
        // reached, so all are enabled, yet the focus goes to row 0.
        g.flow().setReached(c.mode, reached);
        DRef<GUIWidget> screen = widget(-1);
        DRef<GUIWidget> list = widget(widgetid::kLevelList, screen);
        std::vector<DRef<GUIWidget>> rows;
        for (int32_t i = 0; i < 5; ++i) {
            rows.push_back(widget(widgetid::kFirstLevelRow + i, list));
            // Rows begin disabled, so an enabled one was enabled by the command.
            rows.back()->setState(GUI_STATE_ENABLED, false);
        }
        run(ACTION_LEVEL_LIST_SHOWN, screen);
        for (int32_t i = 0; i < 5; ++i) {
            const DRef<GUIWidget>& row = rows[size_t(i)];
            EXPECT_EQ(i <= reached, row->hasState(GUI_STATE_ENABLED)) << reached << " row " << i;
            EXPECT_EQ(i == c.focused, row->hasState(GUI_STATE_FOCUSED)) << reached << " row " << i;
            // Rows beyond the reached level can still take the focus, so the player can move over
            // them. The flag must be off for the enabled ones.
            EXPECT_EQ(i > reached, row->focusableWhileDisabled) << reached << " row " << i;
        }
    }
}

// Opens the settings with the sound off and then switches it on and off again through the row,
// checking the row's key and the sliders each time.
TEST_F(GameCommandsTest, SettingsShownAndTheSoundRow)
{
    ScreenContext& g = fresh();
    DRef<GUIWidget> screen = widget(-1);
    DRef<GUIWidget> panel = widget(-1, screen);
    DRef<GUIWidget> row = widget(widgetid::kSoundRow, panel);
    DRef<GUISlider> sfx = newRef<GUISlider>(widgetid::kSfxSlider);
    DRef<GUISlider> music = newRef<GUISlider>(widgetid::kMusicSlider);
    panel->addChild(sfx);
    panel->addChild(music);
    sounds()->enabled = false;
    // The two volumes differ, so swapping the effects slider with the music slider would be
    // noticed.
    sounds()->setSfxVolume(40);
    sounds()->setMusicVolume(12);
    // The screen is the target, and the row and sliders lie one level deeper in a panel, so the
    // command has to search for them.
    run(ACTION_SETTINGS_SHOWN, screen);
    EXPECT_EQ("SOUND_OFF", keyOf(row));
    EXPECT_EQ(40, sfx->value);
    EXPECT_EQ(12, music->value);
    EXPECT_FALSE(sfx->hasState(GUI_STATE_ENABLED));
    // The row switches the sound and the sliders with it.
    run(ACTION_SOUND_TOGGLE, row);
    EXPECT_TRUE(sounds()->enabled);
    EXPECT_EQ("SOUND_ON", keyOf(row));
    EXPECT_TRUE(sfx->hasState(GUI_STATE_ENABLED));
    EXPECT_TRUE(music->hasState(GUI_STATE_ENABLED));
    run(ACTION_SOUND_TOGGLE, row);
    EXPECT_FALSE(sounds()->enabled);
    EXPECT_EQ("SOUND_OFF", keyOf(row));
    (void)g;
}

// Runs the command on a help page once with a text that fits and once with one that does not. The
// bar and the page's first part widget are expected to be visible for the long text alone.
TEST_F(GameCommandsTest, HelpPageShowsItsBarAndDownKeyOnlyForALongText)
{
    for (bool longText : {false, true}) {
        ScreenContext& g = fresh();
        DRef<GUIModalScreen> page = newRef<GUIModalScreen>(-1);
        DRef<GUIWidget> text = widget(widgetid::kHelpText, page);
        text->setBounds(0, 0, 200, 100);
        std::u16string words = longText ? std::u16string(400, u'w') : u"Short.";
        // A space goes to positions 7, 15, 23 and so on, which turns the 400 letters into words of
        // seven. Lines can then break inside the width of 200 and the text grows taller than its
        // 100. For the short text the loop does not run.
        for (size_t i = 7; longText && i < words.size(); i += 8) {
            words[i] = u' ';
        }
        text->setText(DString::fromUnits(words.data(), int32_t(words.size())));
        DRef<GUIWidget> bar = widget(widgetid::kHelpScrollBar, page);
        // Each widget starts in the state opposite to the expected one, so the command has to show
        // it in one round and hide it in the other, and leaving it alone fails in both.
        bar->setState(GUI_STATE_VISIBLE, !longText);
        page->getFirstPartWidget()->setState(GUI_STATE_VISIBLE, !longText);
        run(ACTION_HELP_PAGE_SHOWN, page);
        EXPECT_EQ(longText, bar->hasState(GUI_STATE_VISIBLE));
        EXPECT_EQ(longText, page->getFirstPartWidget()->hasState(GUI_STATE_VISIBLE));
        (void)g;
    }
}

// Deletes a player who is not current and then the one who is. The first goes without a question,
// the second waits for YES; both end with a newly built list on top.
TEST_F(GameCommandsTest, DeletingAProfileAsksOnlyForTheCurrentOneAndRebuildsTheList)
{
    ScreenContext& g = fresh();
    DRef<Profiles> profiles = g.records().profiles();
    for (const char16_t* name : {u"ANNA", u"BEN", u"CARL"}) {
        // add answers something false when it has taken the name, so a true answer here is a
        // refusal and ends the test.
        ASSERT_FALSE(profiles->add(str(name)));
    }
    // Gives BEN a store with one record of three bytes, so that there is something for the
    // deletion to remove.
    DRef<DRecordStore> store = DRecordStore::openRecordStore(str(u"BEN\\cfg"), true);
    store->addRecord(newRef<DbyteArray>(3), 0, 3);
    // The test lets go of the store before the deletion, so that it is not still holding it open
    // when the command removes it.
    store.release();
    // Another player goes at once, with its stores; the list comes back in the same frame.
    g.records().chooseProfile(1);
    run(ACTION_DELETE_PROFILE);
    EXPECT_EQ(2, profiles->count);
    EXPECT_FALSE(storeExists(u"BEN\\cfg"));
    EXPECT_TRUE(g.screens().held(ScreenId::kProfiles));
    EXPECT_EQ(g.screens().held(ScreenId::kProfiles), top());
    // The current one asks first; YES removes it and loads the next player's data.
    DRef<GUIWidget> firstList = g.screens().held(ScreenId::kProfiles);
    g.records().chooseProfile(profiles->getCurrent());
    g.flow().interrupt();
    // The 9 is only in memory and belongs to the player about to go. If the next player's
    // configuration were not loaded after the deletion, it would still be there.
    g.flow().setReached(kModeArcade, 9);
    run(ACTION_DELETE_PROFILE);
    // Still two players: nothing is removed until the question is answered.
    EXPECT_EQ(2, profiles->count);
    ASSERT_TRUE(showsKey(top(), "CURRENT_PROFILE"));
    top()->handleEvent(GUI_EVENT_SOFT_LEFT, false, nullptr, 0);
    commands::process(g, canvasFrame());
    EXPECT_EQ(1, profiles->count);
    // ANNA is the one left, so the current player was CARL, the last one added.
    EXPECT_EQ("ANNA", profiles->getName(0)->toPlatformText());
    EXPECT_FALSE(g.flow().inGame());
    EXPECT_EQ(0, g.flow().reached(kModeArcade)) << "the remaining player's configuration";
    EXPECT_NE(firstList, g.screens().held(ScreenId::kProfiles));
    EXPECT_EQ(g.screens().held(ScreenId::kProfiles), top());
    EXPECT_EQ(1, screens()) << "the old list was closed";
}

// The sound question is queued before the key is seen. Since actions run in the order they were
// posted, the exit question is pushed second and lies on top, and popping it uncovers the sound
// question.
TEST_F(GameCommandsTest, ExitKeyQueuesTheQuestionBehindWhatIsQueued)
{
    ScreenContext& g = fresh();
    g.options().setExitButton(true);
    GUIEngine::getInstance()->postAction(newRef<GUIAction>(ACTION_ASK_SOUND, 0, nullptr, nullptr));
    // The key state is set by hand, as it would stand in a frame in which the key was pressed. The
    // option has to be on for the loop to look at it.
    keys().anyKey = 1;
    keys().lastKeyCode = kHandheldSoftLeftKey;
    commands::process(g, canvasFrame());
    EXPECT_TRUE(showsKey(top(), "EXIT_GAME"));
    g.popScreen();
    EXPECT_TRUE(showsKey(top(), "ENABLE_SOUND"));
    // Without the option the key asks nothing.
    fresh();
    // The same key is pressed with the option off, and no screen may appear.
    g.options().setExitButton(false);
    keys().anyKey = 1;
    keys().lastKeyCode = kHandheldSoftLeftKey;
    commands::process(g, canvasFrame());
    EXPECT_EQ(0, screens());
}

// Sends real key events through the canvas and not a key state set by hand, so that the exit key
// may still count as down in the frames after the first.
TEST_F(GameCommandsTest, TheExitKeyAsksOnceWhenTheNextKeyComesBeforeItsRelease)
{
    ScreenContext& g = fresh();
    g.options().setExitButton(true);
    // The exit key's release waits in the queue behind the next key's press.
    canvas().keyPressed(kHandheldSoftLeftKey);
    canvas().keyReleased(kHandheldSoftLeftKey);
    frame();
    canvas().keyPressed(kDown);
    canvas().keyReleased(kDown);
    drain();
    int32_t questions = 0;
    // Counts by popping exit questions until another screen or none is on top. A second question
    // asked for the same press would lie on the first and make the count 2. An empty stack ends
    // the loop, because showsKey answers false for null.
    for (; showsKey(top(), "EXIT_GAME"); ++questions) {
        g.popScreen();
    }
    EXPECT_EQ(1, questions);
}

// Queues a command that throws and a sound one behind it. The exception has to come out of
// process, with the second command untouched and ready to run in the next frame.
TEST_F(GameCommandsTest, AFailingCommandLeavesTheRestQueuedForTheNextFrame)
{
    ScreenContext& g = fresh();
    // The real menu is kept so that it can be put back below; the context outlives this test and
    // others use that menu.
    DRef<GUIWidget> menu = g.screens().held(ScreenId::kMenu);
    // A menu without its rows: the in-game rows cannot be found.
    StateProbe::keep(g.screens(), ScreenId::kMenu, widget(-1));
    GUIEngine::getInstance()->postAction(newRef<GUIAction>(ACTION_MENU_ITEMS, 0, nullptr, nullptr));
    GUIEngine::getInstance()->postAction(newRef<GUIAction>(ACTION_ADD_PROFILE, 0, nullptr, nullptr));
    EXPECT_THROW(commands::process(g, canvasFrame()), DExceptionBase);
    EXPECT_EQ(ScreenStates::kMenus, g.states().current());
    // One action is left, not two: the failing one was taken off the queue before it ran, so it is
    // not tried again in the next frame.
    EXPECT_EQ(1, GUIEngine::getInstance()->queuedCount());
    StateProbe::keep(g.screens(), ScreenId::kMenu, menu);
    commands::process(g, canvasFrame());
    EXPECT_EQ(ScreenStates::kNameEntry, g.states().current());
}

// Replaces the platform's opener with one that notes the address and reports success, so no
// browser is started. Without an address the game stays alive; with one it hands the address over
// and ends.
TEST_F(GameCommandsTest, OpeningAnAddressHandsItToThePlatformAndEnds)
{
    std::vector<std::string> opened;
    platform::setUrlOpenerForTest([&](const std::string& u) {
        opened.push_back(u);
        return true;
    });
    fresh();
    run(ACTION_OPEN_URL);
    EXPECT_TRUE(opened.empty()) << "no address, nothing opened";
    EXPECT_NE(0, app->alive);
    run(ACTION_OPEN_URL, nullptr, str(u"http://www.example.com/more"));
    // The opener refers to the local list, so it has to be removed before the test returns and the
    // list is gone.
    platform::setUrlOpenerForTest(nullptr);
    EXPECT_EQ(std::vector<std::string> {"http://www.example.com/more"}, opened);
    EXPECT_EQ(0, app->alive);
}

// Enters the same name twice. The first round creates the player and shows no message; the second
// is refused and shows one. Both go back to the menus.
TEST_F(GameCommandsTest, NameEntryCreatesThePlayerWithItsStoreAndRefusesTheSameNameWithAMessage)
{
    ScreenContext& g = fresh();
    for (int round = 0; round < 2; ++round) {
        // The screens of the round before are cleared, so a message found on top belongs to this
        // round.
        clean();
        g.states().enter(ScreenStates::kNameEntry);
        g.states().letterKeyboard()->name = str(u"ABC");
        // The name and the done flag are set as if the player had finished typing, and the next
        // update of the game picks them up.
        g.states().letterKeyboard()->done = 1;
        game().update(canvasFrame());
        EXPECT_EQ(ScreenStates::kMenus, g.states().current());
        // The message belongs to the refusal, whatever its key suggests: it is expected in the
        // second round and not in the first.
        EXPECT_EQ(round == 1, showsKey(top(), "PROFILE_CREATED")) << round;
    }
    // The list is stored with the new player current.
    Profiles stored;
    ASSERT_TRUE(stored.load());
    EXPECT_EQ(1, stored.count);
    EXPECT_EQ(0, stored.current);
    EXPECT_EQ("ABC", stored.getName(0)->toPlatformText());
    // A player's store is named by the player, a backslash and the record's own name, so the new
    // player has to be current for this to come out as expected.
    EXPECT_EQ("ABC\\cfg", Profiles::recordName(u"cfg")->toPlatformText());
}

// Uses the real settings screen, where the test with hand-made widgets covers the command alone.
TEST_F(GameCommandsTest, TheSettingsScreenShownFindsItsSoundRowAndSliders)
{
    // Built with the sound on, shown after it went off: the command brings the rows up to date,
    // not the soft keys that share the ids 0 and 1.
    ScreenContext& g = fresh();
    sounds()->enabled = true;
    DRef<GUIWidget> screen = screens::createSettingsScreen(g);
    sounds()->enabled = false;
    g.pushScreen(screen);
    // The test posts no command itself. Showing the screen has to lead to the update within this
    // one call.
    commands::process(g, canvasFrame());
    // The search goes to the menu panel first and then looks for the row and the slider from
    // there, so that the soft keys, which lie outside it, cannot be found in their place.
    DRef<GUIWidget> list = screen->findChild(widgetid::kMenuPanel, true);
    ASSERT_TRUE(list);
    EXPECT_EQ("SOUND_OFF", keyOf(list->findChild(widgetid::kSoundRow, false)));
    EXPECT_FALSE(list->findChild(widgetid::kSfxSlider, false)->hasState(GUI_STATE_ENABLED));
}

}  // namespace
