// The screens around a level: the START screen's goal text, the result
// screen's statistics with the record rule of the local score tables, and the
// keys of START, result and end-of-game screens.
#include "src/Menu/game/WidgetIds.h"
#include "src/Menu/screens/ModeScreenFixture.h"

#include "src/Menu/records/HiscoreTable.h"
#include "src/Menu/screens/LevelScreens.h"
#include "src/Menu/screens/ModeScreens.h"

namespace {

using namespace gametest;

// One level set-up and the START text it must give. The fields from mode to time are written into
// the running game; the others are compared with the text afterwards. A null problem1 stands for
// the "(none)" that tokenText must report, and -1 in an icon field is the number expected where no
// picture belongs to the token.
struct GoalCase {
    const char* name;
    int32_t mode;
    int32_t level;
    int32_t goal;
    int32_t count;
    int32_t colour;
    // A limit of -1 goes with the GAME_NO_TIMER key; 20, 60 and 90 go with GAME_TIMER, save in the
    // duel case, which has neither key.
    int32_t time;
    // Keys joined into the text, in order.
    std::vector<const char16_t*> keys;
    // Whether the centred picture line is expected behind the last key.
    bool tip;
    const char16_t* problem1;
    // The expected picture starts at 9 and moves on by 12 for each colour: colour 2 gives 9 + 24 =
    // 33, colour 5 gives 9 + 60 = 69. Colours 6 and -1 must give none.
    int32_t colourIcon;
    // The expected picture is 118 plus the tip number: tip 10 gives 128, the last one, while tip
    // 11 must drop the whole picture line from the text.
    int32_t tipIcon;
};

class GoalTextTest : public ModeScreenTest {};

// The numbers never stand in the text itself: the source is the plain chain of key texts, and
// level, count and time arrive as tokens. So each case compares the source first and then the
// tokens one by one.
TEST_F(GoalTextTest, TextKeysTokensAndPictures)
{
    // Level 5 of the classic mode gets tips of its own: not a number, beyond the
    // pictures, and the last picture.
    mountWithLines({"TIPS_ICON_1_5=x", "TIPS_ICON_1_6=11", "TIPS_ICON_1_7=10"});
    ScreenContext& g = start();
    // Neighbouring cases differ in the one value that decides. Both hot seat cases have a limit of
    // 20, yet only the duel goal drops the timer key. For a colour goal the count chooses the
    // sentence: -1 takes GAME_PROBLEM_1_TEXT2, 12 takes GAME_PROBLEM_1_TEXT1.
    const GoalCase cases[] = {
        {"hot seat duel: no timer text", kModeHotSeat, 2, kGoalDuel, 0, 0, 20,
            {u"GAME_PROBLEM_TITLE", u"GAME_PROBLEM_HOTSEAT"}, false, nullptr, -1, -1},
        {"hot seat other goal: the timer text stays", kModeHotSeat, 0, kGoalBonusCubes, 0, 0, 20,
            {u"GAME_PROBLEM_TITLE", u"GAME_PROBLEM_HOTSEAT", u"GAME_TIMER"}, false, nullptr, -1, -1},
        {"classic count without timer", kModeClassic, 0, kGoalCubeCount, 40, 0, -1,
            {u"GAME_PROBLEM_TITLE", u"GAME_PROBLEM_0", u"GAME_NO_TIMER"}, false, nullptr, -1, -1},
        {"progress level with a tip", kModeProgress, 0, kGoalScore, 500, 0, 90,
            {u"GAME_PROBLEM_TITLE", u"GAME_PROBLEM_2", u"GAME_TIMER"}, true, nullptr, -1, 118 + 9},
        {"colour target to clear", kModeArcade, 3, kGoalColour, -1, 2, 60,
            {u"GAME_PROBLEM_TITLE", u"GAME_PROBLEM_1", u"GAME_TIMER"}, false, u"GAME_PROBLEM_1_TEXT2", 9 + 24, -1},
        {"colour target counted", kModeArcade, 3, kGoalColour, 12, 5, -1,
            {u"GAME_PROBLEM_TITLE", u"GAME_PROBLEM_1", u"GAME_NO_TIMER"}, false, u"GAME_PROBLEM_1_TEXT1", 9 + 60, -1},
        {"colour without a picture", kModeArcade, 3, kGoalColour, 12, 6, -1,
            {u"GAME_PROBLEM_TITLE", u"GAME_PROBLEM_1", u"GAME_NO_TIMER"}, false, u"GAME_PROBLEM_1_TEXT1", -1, -1},
        {"negative colour", kModeArcade, 3, kGoalColour, 12, -1, -1,
            {u"GAME_PROBLEM_TITLE", u"GAME_PROBLEM_1", u"GAME_NO_TIMER"}, false, u"GAME_PROBLEM_1_TEXT1", -1, -1},
        {"tip that is no number", kModeClassic, 5, kGoalClearBoard, 0, 0, -1,
            {u"GAME_PROBLEM_TITLE", u"GAME_PROBLEM_4", u"GAME_NO_TIMER"}, false, nullptr, -1, -1},
        {"tip beyond the pictures", kModeClassic, 6, kGoalClearBoard, 0, 0, -1,
            {u"GAME_PROBLEM_TITLE", u"GAME_PROBLEM_4", u"GAME_NO_TIMER"}, false, nullptr, -1, -1},
        {"last tip picture", kModeClassic, 7, kGoalClearBoard, 0, 0, -1,
            {u"GAME_PROBLEM_TITLE", u"GAME_PROBLEM_4", u"GAME_NO_TIMER"}, true, nullptr, -1, 128},
    };
    // levelGoalText is given no widget below, and its result is read from the held START screen,
    // so that screen has to exist before the first case runs.
    g.screens().rebuild(ScreenId::kLevelStart);
    DRef<GUIWidget> goal = g.screens().held(ScreenId::kLevelStart)->findChild(widgetid::level::kScreenText, false);
    ASSERT_TRUE(goal);
    for (const GoalCase& c : cases) {
        SCOPED_TRACE(c.name);
        StateProbe::setMode(g.flow(), c.mode);
        StateProbe::setLevel(g.flow(), c.level);
        Score& score = g.flow().board()->score();
        // The kind of goal, its count and its colour are separate slots of one array. All three
        // are set in each case, so nothing of the case before is left in them.
        score.values[Score::kGoal] = c.goal;
        score.values[Score::kGoalA] = c.count;
        score.values[Score::kGoalB] = c.colour;
        score.timeLimit = c.time;
        screens::levelGoalText(g, nullptr);

        std::u16string expected;
        for (const char16_t* key : c.keys) {
            expected += textOf(key);
        }
        if (c.tip) {
            expected += u"<BR><ALIGN ALIGN=CENTER><ANIM SRC=%TIPS_ICON%>";
        }
        EXPECT_EQ(expected, sourceOf(goal));
        // Levels count from 0 inside the game and from 1 on the screen: level 2 must show as 3.
        EXPECT_EQ(std::u16string(DInteger::toString(c.level + 1)->view()), tokenText(goal, u"%N_LEVEL%"));
        EXPECT_EQ(std::u16string(DInteger::toString(c.count)->view()), tokenText(goal, u"%N_CUBES%"));
        // The token is filled even when the text says there is no timer; it then holds "-1".
        EXPECT_EQ(std::u16string(DInteger::toString(c.time)->view()), tokenText(goal, u"%N_TIMER%"));
        EXPECT_EQ(c.problem1 ? textOf(c.problem1) : u"(none)", tokenText(goal, u"%GPROBLEM_1%"));
        EXPECT_EQ(c.colourIcon, tokenPicture(goal, u"%TYPE_ICON%"));
        EXPECT_EQ(c.tipIcon, tokenPicture(goal, u"%TIPS_ICON%"));
        // The goal is painted with its pictures, missing ones included.
        goal->getText()->layoutFor(200);
        // A fresh screen each time: tokens of an earlier level would stay on the text.
        g.screens().rebuild(ScreenId::kLevelStart);
        // The rebuild replaced the held screen, so the text widget has to be looked up again; the
        // old reference would still point into the former screen.
        goal = g.screens().held(ScreenId::kLevelStart)->findChild(widgetid::level::kScreenText, false);
    }
}

// Sets up what the map leaves behind, held screens and hero pictures, and takes the board pictures
// away. Showing START must turn both round.
TEST_F(GoalTextTest, ShowingStartEndsTheMapScreensAndReloadsTheBoardPictures)
{
    ScreenContext& g = start();
    StateProbe::setMode(g.flow(), kModeProgress);
    g.screens().rebuild(ScreenId::kMapBar);
    DRef<GUIWidget> shop = g.screens().held(ScreenId::kShop);
    // A plain message box is enough here, as only its being held under this id is checked.
    StateProbe::keep(g.screens(), ScreenId::kHeroDialog, g.kit().createMessageBox(nullptr, u"OK", 0, nullptr, 0));
    context().assets().setImages(GameAssets::kHeroSet, newRef<ImageManager>());
    context().assets().drop(GameAssets::kGameSet);
    // Without this check the later one for a released shop would also pass if there had never been
    // a shop.
    ASSERT_TRUE(shop);
    g.screens().rebuild(ScreenId::kLevelStart);
    show(g.screens().held(ScreenId::kLevelStart));
    EXPECT_FALSE(g.screens().held(ScreenId::kMapBar));
    // The local reference keeps the shop widget alive, so this tells that the screen store let go
    // of it, not that the widget was destroyed.
    EXPECT_FALSE(g.screens().held(ScreenId::kShop));
    EXPECT_FALSE(g.screens().held(ScreenId::kHeroDialog));
    EXPECT_FALSE(context().assets().images(GameAssets::kHeroSet));
    ASSERT_TRUE(context().assets().images(GameAssets::kGameSet));
    // The test never calls levelGoalText itself, so the text must have been filled on the way to
    // showing the screen.
    EXPECT_FALSE(
        sourceOf(g.screens().held(ScreenId::kLevelStart)->findChild(widgetid::level::kScreenText, false)).empty());
}

// One finished level: the best score the game holds before it, the score reached, and what must
// follow on the screen and in the store.
struct RecordCase {
    const char* name;
    int32_t mode;
    int32_t stored;
    int32_t score;
    // What the result shows after the statistics, and the table afterwards.
    const char16_t* extra;
    // The best score from before this result: 100 when 150 beats it, not 150. It is 0 for a first
    // win and for modes without a table.
    int32_t shownBest;
    // 0 means that nothing may be written, so a freshly loaded table still answers 0.
    int32_t storedAfter;
};

class RecordRuleTest : public ModeScreenTest {
protected:
    // Reads through a new table object, so the answer comes from the store and not from the scores
    // the game holds in memory.
    static int32_t storedScore(int32_t table, int32_t level)
    {
        // The order has to match the table index of the game and the order of the modes from
        // kModeClassic on, because the test uses one index for all three.
        static constexpr const char16_t* kNames[3] = {u"hsClassic", u"hsArcade", u"hsPuzzle"};
        DRef<HiscoreTable> fresh = newRef<HiscoreTable>();
        fresh->setup(str(kNames[table]), 20);
        fresh->load();
        return fresh->getLevelScore(level);
    }
};

TEST_F(RecordRuleTest, BestScoresOfTheLocalTables)
{
    ScreenContext& g = start();
    const RecordCase cases[] = {
        {"first win: stored quietly", kModeClassic, 0, 120, nullptr, 0, 120},
        {"better: a record over the old best", kModeClassic, 100, 150, u"SCORE_RECORD", 100, 150},
        {"equal: no record, nothing written", kModeArcade, 100, 100, u"SCORE_NOTRECORD", 100, 0},
        {"worse: no record, nothing written", kModePuzzle, 300, 50, u"SCORE_NOTRECORD", 300, 0},
        {"progress: statistics only", kModeProgress, 100, 150, nullptr, 0, 0},
        {"unlimited: statistics only", kModeUnlimited, 100, 150, nullptr, 0, 0},
        {"hot seat: statistics only", kModeHotSeat, 100, 150, nullptr, 0, 0},
    };
    int32_t level = 0;
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        StateProbe::setMode(g.flow(), c.mode);
        // Each case plays a level of its own, 1 to 7, so a score written by an earlier case can't
        // be taken for the result of a later one.
        StateProbe::setLevel(g.flow(), ++level);
        // The stored best is what the game holds; the store itself starts empty.
        for (int32_t t = 0; t < ScoreTables::kTables; ++t) {
            // All the tables get the old best, not just the one of the mode, so a record that
            // lands in the wrong table shows up below.
            const DRef<HiscoreTable>& table = g.tables().local(t);
            table->setLevelScore(g.flow().level(), c.stored);
        }
        g.flow().board()->score().playerScore[0] = c.score;
        g.screens().rebuild(ScreenId::kLevelResult);
        show(g.screens().held(ScreenId::kLevelResult));

        DRef<GUIWidget> result = g.screens()
                                     .held(ScreenId::kLevelResult)
                                     ->findChild(widgetid::level::kResultPanel, false)
                                     ->findChild(widgetid::level::kScreenText, false);
        ASSERT_TRUE(result);
        const std::u16string statistics(g.flow().board()->getLevelStatistics()->view());
        // The record line is added straight after the statistics; where extra is null the text
        // must end with them.
        EXPECT_EQ(statistics + (c.extra ? textOf(c.extra) : u""), sourceOf(result));
        EXPECT_EQ(std::u16string(DInteger::toString(c.shownBest)->view()), tokenText(result, u"%N_SCORE%"));
        for (int32_t t = 0; t < 3; ++t) {
            // Table t belongs to the mode kModeClassic + t. For progress, unlimited and hot seat
            // no table may count as their own.
            const bool own = c.mode == kModeClassic + t;
            // For the better classic score, 150 over 100, table 0 must give 150 both from the
            // store and in memory. Tables 1 and 2 must give 0 from the store and keep 100 in
            // memory.
            EXPECT_EQ(own && c.storedAfter ? c.storedAfter : 0, storedScore(t, g.flow().level())) << "table " << t;
            EXPECT_EQ(
                own && c.storedAfter ? c.storedAfter : c.stored, g.tables().local(t)->getLevelScore(g.flow().level()));
        }
    }
}

// The text key of the focused row of a menu screen.
std::u16string sourceKeyOfFirstRow(const DRef<GUIWidget>& screen)
{
    for (int32_t i = 0; i < screen->getChildren(0)->size(); ++i) {
        GUIWidget* child = screen->childAt(0, i);
        // The first child that has a focused row decides. If that row has no text key the result
        // is empty, and later children are not tried.
        if (DRef<GUIWidget> row = child->focusedChild) {
            return row->getText() && row->getText()->key ? std::u16string(row->getText()->key->view()) : u"";
        }
    }
    return u"";
}

// Follows the two links of each screen's keys separately: the soft key has to ask for a fire
// event, and fire has to queue the pop ahead of the command.
TEST_F(ModeScreenTest, StartResultAndEndPopBeforeTheirCommand)
{
    ScreenContext& g = start();
    StateProbe::setMode(g.flow(), kModeClassic);
    g.screens().rebuild(ScreenId::kLevelStart);
    g.screens().rebuild(ScreenId::kLevelResult);
    DRef<GUIWidget> end = screens::createEndGameScreen(g);
    EXPECT_EQ(u"END_GAME", std::u16string(end->findChild(widgetid::level::kScreenText, false)->getText()->key->view()));

    struct Case {
        DRef<GUIWidget> screen;
        const char16_t* left;
        // Action types in queue order. For the end screen the order is vital: a pop after the push
        // would take off the screen just pushed.
        std::vector<int32_t> fire;
    } cases[] = {
        {g.screens().held(ScreenId::kLevelStart), u"START", {GUI_ACTION_POP_SCREEN, ACTION_BACK_TO_BOARD}},
        {g.screens().held(ScreenId::kLevelResult), u"OK", {GUI_ACTION_POP_SCREEN, ACTION_LEVEL_DONE}},
        {end, u"OK", {GUI_ACTION_POP_SCREEN, GUI_ACTION_PUSH_SCREEN}},
    };
    for (const Case& c : cases) {
        show(c.screen);
        DRef<GUIWidget> left = c.screen->findChild(MenuBuilders::kLeftSoftKeyId, false);
        ASSERT_TRUE(left);
        EXPECT_EQ(std::u16string(c.left), std::u16string(left->getText()->key->view()));
        // The left soft key sends fire to the screen.
        c.screen->handleEvent(GUI_EVENT_SOFT_LEFT, false, nullptr, 0);
        EXPECT_EQ(std::vector<int32_t> {GUI_ACTION_SEND_EVENT_TO_SCREEN}, takeQueue(false));
        // The test gives fire itself, so this link is checked apart from the soft key.
        c.screen->handleEvent(GUI_EVENT_FIRE, false, nullptr, 0);
        EXPECT_EQ(c.fire, takeQueue(false));
        GUIEngine::getInstance()->popScreen();
    }
    // The end of a mode leads back to the mode choice.
    DRef<GUIAction> push = end->getAction(GUI_EVENT_FIRE)->next;
    DRef<GUIWidget> modes = dynamicRefCast<GUIWidget>(push->getHeldObject());
    ASSERT_TRUE(modes);
    EXPECT_EQ(u"PROGRESS_GAME", sourceKeyOfFirstRow(modes));
}

}  // namespace
