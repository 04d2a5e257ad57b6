// The screens around a level: the START screen with the level's goal, the
// result screen with the statistics and the record of the mode's score table,
// and the screen after the last level of a mode. START and result are held by
// the game and fill their texts each time they are shown.
#include "src/Menu/game/ScreenContext.h"
#include "src/Menu/game/WidgetIds.h"
#include "src/Menu/screens/DialogScreens.h"
#include "src/Menu/screens/LevelScreens.h"
#include "src/Menu/screens/ModeScreens.h"

#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/Ordinary.h"
#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIGameLib.h"
#include "src/Menu/game/ActionCodes.h"
#include "src/Menu/game/GameCommands.h"
#include "src/Menu/records/HiscoreTable.h"
#include "src/Menu/builders/MenuBuilders.h"
#include "src/gamelib/KeyState.h"
#include "src/gamelib/MenuAnimations.h"
#include "src/gamelib/ScreenCanvas.h"

#include <algorithm>
#include <cstdint>

namespace {

using screenparts::lit;

using namespace widgetid::level;

// Alignment: centred at the top.
constexpr int32_t kAlignTop = 2;
constexpr int32_t kAlignCentre = 10;
// Pictures of "img/Game": the goal colours' cubes (12 apart) and the tips.
constexpr int32_t kColourIcon = 9;
constexpr int32_t kColourIconStep = 12;
constexpr int32_t kColours = 6;
constexpr int32_t kTipIcon = 118;
constexpr int32_t kTips = 11;

// The result panel's frame: corners, edges and fill by widget slot 0..8.
constexpr int32_t kResultFrame[9] = {kPanelTopLeft, kPanelTopRight, kPanelBottomLeft, kPanelBottomRight, kPanelTopEdge,
    kPanelBottomEdge, kPanelLeftEdge, kPanelRightEdge, kPanelFill};

DRef<DString> text(const GameAssets& assets, const DRef<DString>& key)
{
    return assets.text(key);
}

DRef<DString> text(const GameAssets& assets, const char16_t* key)
{
    return assets.text(lit(key));
}

DRef<GUIAnimation> gamePicture(const GameAssets& assets, int32_t index)
{
    return newRef<GUIAnimation>(newRef<GUIImageManagerSet>(assets.images(GameAssets::kGameSet)), index, true);
}

// The tip picture's number for a tip text, -1 when it names no picture.
int32_t tipNumber(const DRef<DString>& value)
{
    int32_t n = -1;
    tryParseInt(value, n);
    return n >= 0 && n < kTips ? n : -1;
}

}  // namespace

DRef<GUIWidget> screens::createStartScreen(ScreenContext& context)
{
    const int32_t w = context.displayWidth();
    DRef<GUIWidget> screen
        = context.kit().createOverlayScreen(u"START", nullptr, nullptr, nullptr, kScreenTitle, false);
    // A text as high as the screen would start under the title.
    screen->addChild(context.kit().createTextBlock(
        kScreenText, nullptr, w - (w >> 5), context.kit().heightBetweenBars(kScreenTitle), kAlignTop));
    screen->bindChainedAction(GUI_EVENT_FIRE, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    screen->bindChainedAction(GUI_EVENT_FIRE, ACTION_BACK_TO_BOARD, 0, nullptr, nullptr);
    screen->bindChainedAction(GUI_EVENT_SHOW, ACTION_CALLBACK_ONLY, 0, nullptr,
        [&context](const DRef<GUIAction>& action) { return screens::levelGoalText(context, action); });
    return screen;
}

bool screens::levelGoalText(ScreenContext& context, const DRef<GUIAction>&)
{
    // The level starts: the map's screens go, and the board's pictures come back.
    screens::dropMapScreens(context);
    context.screens().destroy(ScreenId::kHeroDialog);
    GameAssets& assets = context.assets();
    assets.drop(GameAssets::kHeroSet);
    assets.load(GameAssets::kGameSet, true);
    context.flow().board()->randomizeCellFrames();

    const Score& score = context.flow().board()->score();
    const int32_t goal = score.goal();
    DRef<DString> goalText = text(assets, u"GAME_PROBLEM_TITLE");
    goalText = goalText
        + (context.flow().mode() == kModeHotSeat ? text(assets, u"GAME_PROBLEM_HOTSEAT")
                                                 : text(assets, lit(u"GAME_PROBLEM_") + DInteger::toString(goal)));
    if (goal != kGoalDuel) {
        goalText = goalText + text(assets, score.timeLimit == -1 ? u"GAME_NO_TIMER" : u"GAME_TIMER");
    }
    DRef<DString> tipKey = lit(u"TIPS_ICON_") + DInteger::toString(context.flow().mode()) + u"_"
        + DInteger::toString(context.flow().level());
    DRef<DString> tipValue = text(assets, tipKey);
    // A tip that names no picture is left out, as if the level had none.
    const int32_t tip = tipValue->equals(tipKey.get()) ? -1 : tipNumber(tipValue);
    if (tip >= 0) {
        goalText = goalText + u"<BR><ALIGN ALIGN=CENTER><ANIM SRC=%TIPS_ICON%>";
    }

    const DRef<GUIWidget>& start = context.screens().held(ScreenId::kLevelStart);
    if (!start) {
        return false;
    }
    DRef<GUIWidget> block = start->findChild(kScreenText, false);
    block->setText(goalText);
    DRef<GUIText> out = block->getText();
    const int32_t count = score.values[Score::kGoalA];
    if (goal == kGoalColour) {
        out->setToken(
            lit(u"%GPROBLEM_1%"), text(assets, count == -1 ? u"GAME_PROBLEM_1_TEXT2" : u"GAME_PROBLEM_1_TEXT1"));
        // A colour without a cube picture leaves the icon out.
        const int32_t colour = score.values[Score::kGoalB];
        if (colour >= 0 && colour < kColours) {
            out->setToken(lit(u"%TYPE_ICON%"), gamePicture(assets, kColourIcon + kColourIconStep * colour));
        }
    }
    out->setToken(lit(u"%N_LEVEL%"), DInteger::toString(context.flow().level() + 1));
    out->setToken(lit(u"%N_CUBES%"), DInteger::toString(count));
    out->setToken(lit(u"%N_TIMER%"), DInteger::toString(score.timeLimit));
    if (tip >= 0) {
        out->setToken(lit(u"%TIPS_ICON%"), gamePicture(assets, kTipIcon + tip));
    }
    return false;
}

DRef<GUIWidget> screens::createLevelResultScreen(ScreenContext& context)
{
    const int32_t w = context.displayWidth(), h = context.displayHeight();
    DRef<GUIWidget> screen = context.kit().createModalScreen(u"OK", nullptr, nullptr, nullptr, kScreenTitle, false);
    screen->bindChainedAction(GUI_EVENT_FIRE, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    screen->bindChainedAction(GUI_EVENT_FIRE, ACTION_LEVEL_DONE, 0, nullptr, nullptr);
    screen->bindChainedAction(GUI_EVENT_SHOW, ACTION_CALLBACK_ONLY, 0, nullptr,
        [&context](const DRef<GUIAction>& action) { return screens::levelScoreText(context, action); });

    DRef<GUIWidget> panel = newRef<GUIWidget>(-1);
    panel->setSize(w, h - context.kit().menuAnimationHeight(kLeftSoftKey));
    DRef<GUIImageSet> menu = newRef<GUIImageManagerSet>(context.assets().images(GameAssets::kMenuSet));
    for (int32_t slot = 0; slot < 9; ++slot) {
        panel->addImageManagerAnimation(slot, menu, kResultFrame[slot], true, 0, 0);
    }
    panel->id = kResultPanel;
    panel->updateAnimations();
    const GUIRect inside = panel->getContentRect();
    panel->setClientRect(inside.x, inside.y, inside.width, inside.height, false);

    DRef<GUIWidget> result
        = context.kit().createTextBlock(kScreenText, nullptr, inside.width, inside.height, kAlignCentre);
    result->getText()->defaultAlignment = kAlignTop;
    result->setPosition(0, 0);
    panel->addChild(result);
    screen->addChild(panel);
    return screen;
}

bool screens::levelScoreText(ScreenContext& context, const DRef<GUIAction>&)
{
    const GameAssets& assets = context.assets();
    DRef<DString> extra = lit(u"");
    int32_t previousBest = 0;
    if (const int32_t ranked = gamemodes::scoreTable(context.flow().mode()); ranked >= 0) {
        // Without a player's table there is no record to keep.
        if (DRef<HiscoreTable> table = context.tables().local(ranked)) {
            previousBest = table->getLevelScore(context.flow().level());
            const int32_t now = context.flow().board()->score().playerScore[0];
            if (now > previousBest) {
                // A first score is stored quietly; beating a best is a record.
                if (previousBest > 0) {
                    extra = text(assets, u"SCORE_RECORD");
                }
                table->setLevelScore(context.flow().level(), now);
                table->save();
            } else {
                extra = text(assets, u"SCORE_NOTRECORD");
            }
        }
    }
    const DRef<GUIWidget>& shown = context.screens().held(ScreenId::kLevelResult);
    if (!shown) {
        return false;
    }
    DRef<GUIWidget> panel = shown->findChild(kResultPanel, false);
    DRef<GUIWidget> result = panel->findChild(kScreenText, false);
    result->setText(context.flow().board()->getLevelStatistics() + extra);
    result->getText()->setToken(lit(u"%N_SCORE%"), DInteger::toString(previousBest));
    return false;
}

DRef<GUIWidget> screens::createRestartQuestion(ScreenContext& context)
{
    return context.kit().createQuestion(u"RESTART_QUESTION", ACTION_RESTART_LEVEL, -1, nullptr, nullptr);
}

DRef<GUIWidget> screens::createEndGameScreen(ScreenContext& context)
{
    const int32_t w = context.displayWidth();
    DRef<GUIWidget> screen = context.kit().createModalScreen(u"OK", nullptr, nullptr, nullptr, kScreenTitle, false);
    screen->addChild(context.kit().createTextBlock(
        kScreenText, u"END_GAME", w - (w >> 5), context.kit().heightBetweenBars(kScreenTitle), kAlignTop));
    screen->bindChainedAction(GUI_EVENT_FIRE, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    screen->bindChainedAction(
        GUI_EVENT_FIRE, GUI_ACTION_PUSH_SCREEN, 0, screens::createModeSelectScreen(context), nullptr);
    return screen;
}

// ------------------------------------------------------------------ commands

namespace {

void backToBoard(ScreenContext& context, const DRef<GUIAction>&, int32_t)
{
    context.clearKeys();
    context.states().enter(ScreenStates::kBoard);
}

void levelDone(ScreenContext& context, const DRef<GUIAction>&, int32_t)
{
    context.screens().destroy(ScreenId::kLevelResult);
    if (context.flow().lastResult() != kResultCompleted || context.flow().mode() == kModeHotSeat) {
        // A duel is over whichever player won it (completed: the first, failed: the second).
        context.flow().setGameState(LevelFlow::kLevelFailed);
        return;
    }
    if (context.flow().mode() != kModeProgress) {
        context.flow().nextLevel();
        return;
    }
    // A story dialog that follows this level comes before the next one.
    if (!screens::showHeroDialog(context, context.dialogs().find(context.flow().level(), false))) {
        context.flow().nextLevel();
    }
}

}  // namespace

std::span<const CommandRow> commands::levelScreens()
{
    static constexpr CommandRow rows[] = {
        {ACTION_BACK_TO_BOARD, 1, backToBoard},
        {ACTION_LEVEL_DONE, 1, levelDone},
    };
    return rows;
}
