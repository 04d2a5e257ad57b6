// The first screens, the main menu (also the in-game menu of a paused
// level) with every screen its rows lead to, and the pages of the help.
#include "src/Menu/game/ScreenContext.h"
#include "src/Menu/game/WidgetIds.h"
#include "src/Menu/screens/HiscoreScreens.h"
#include "src/Menu/screens/MenuScreens.h"
#include "src/Menu/screens/ModeScreens.h"
#include "src/Menu/screens/ProfileScreens.h"
#include "src/Menu/screens/SettingsScreens.h"

#include "basalt/src/common/io/DArchive.h"
#include "basalt/src/win/lang/DSystem.h"
#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIGameLib.h"
#include "projects/guilib/GUIModalScreen.h"
#include "src/Menu/game/ActionCodes.h"
#include "src/Menu/game/GameCommands.h"
#include "src/Menu/builders/MenuBuilders.h"
#include "src/Menu/builders/GameSounds.h"
#include "src/gamelib/LangInfo.h"
#include "src/gamelib/MenuAnimations.h"
#include "src/gamelib/ScreenCanvas.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace {

using screenparts::lit;
using namespace widgetid;

constexpr char MODULE[] = "src\\Menu\\screens\\MenuScreens";
constexpr int32_t kRowActivated = GUI_EVENT_STATE_SET + 3;
// A platform type without soft keys: no labels, no EXIT row.
constexpr int32_t kKeylessPlatform = 6;

constexpr const char16_t* kLanguageKey = u"%";
constexpr const char16_t* kFlagPrefix = u"<VALIGN ALIGN=VCENTER><ANIM SRC=%FLAG%> ";

enum MenuRow : int32_t {
    kRowContinue,
    kRowRestart,
    kRowDisconnect,
    kRowSingleGame,
    kRowHotSeat,
    kRowProfiles,
    kRowLanguage,
    kRowSettings,
    kRowHiscores,
    kRowHelp,
    kRowMoreGames,
    kRowAbout,
    kRowExit,
    kMenuRows,
};

// The cube pictures of the last help page: token and animation of "img/HelpCubes".
struct CubeToken {
    const char16_t* token;
    int32_t animation;
};
constexpr CubeToken kCubeTokens[] = {
    {u"%TYPE_CUBE%", 0},
    {u"%TYPE_CUBE_BROKEN%", 1},
    {u"%TYPE_CUBE_LIFT%", 3},
    {u"%TYPE_CUBE_MORF%", 2},
    {u"%TYPE_LIGHTNING%", 5},
    {u"%TYPE_FIRE%", 4},
    {u"%TYPE_STONE%", 6},
    {u"%TYPE_DOUBLE%", 7},
    {u"%TYPE_STAR%", 8},
    {u"%TYPE_MONEY%", 9},
};

DRef<GUIImageSet> imageSet(const DRef<ImageManager>& set)
{
    return set ? DRef<GUIImageSet>(newRef<GUIImageManagerSet>(set)) : DRef<GUIImageSet>();
}

DRef<GUIAction> actionOf(int32_t type, const DRef<DObject>& argument = nullptr)
{
    return newRef<GUIAction>(type, 0, argument, nullptr);
}

DRef<GUIAction> pushOf(const DRef<GUIWidget>& screen)
{
    return actionOf(GUI_ACTION_PUSH_SCREEN, screen);
}

// A percentage of a size, taken before it is doubled or subtracted.
int32_t ninetyPercent(int32_t size)
{
    return size * 90 / 100;
}

// The four help pages behind one menu.
DRef<GUIWidget> helpMenu(ScreenContext& context)
{
    // The platform type answers 2 on every device (the score server is told
    // it too), so the device's own fact chooses: a touch screen keeps its pages.
    const bool touchPages = context.options().touchInput() != 0 && DSystem::hasTouchScreen();
    static constexpr const char16_t* kPages[] = {u"HELP_STR1", u"HELP_STR2", u"HELP_STR3", u"HELP_STR4"};
    static constexpr const char16_t* kTouchPages[]
        = {u"HELP_TOUCH_STR1", u"HELP_TOUCH_STR2", u"HELP_TOUCH_STR3", u"HELP_TOUCH_STR4"};
    std::vector<DRef<GUIAction>> pages;
    for (int32_t i = 0; i < 4; ++i) {
        pages.push_back(pushOf(screens::createHelpScreen(context, touchPages ? kTouchPages[i] : kPages[i])));
    }
    return context.kit().createMenuScreen({u"HELPBUTTON_1", u"HELPBUTTON_2", u"HELPBUTTON_3", u"HELPBUTTON_4"}, pages);
}

// What a row of the main menu opens: the command it posts, or the screen it
// pushes, built with the menu. A row has one or the other, so no row can be
// written that does nothing.
using ScreenBuilder = DRef<GUIWidget> (*)(ScreenContext& context);
struct MenuEntry {
    MenuRow row;
    const char16_t* key;
    int32_t code;
    ScreenBuilder screen;
    // Which of the two it has. The table's check reads this, not the
    // builder: under -fsanitize=null GCC cannot test a function's address
    // against null while it compiles.
    bool pushesScreen;
};

constexpr MenuEntry posts(MenuRow row, const char16_t* key, int32_t code)
{
    return {row, key, code, nullptr, false};
}

constexpr MenuEntry pushes(MenuRow row, const char16_t* key, ScreenBuilder screen)
{
    return {row, key, 0, screen, true};
}
// A row that pushes no screen.
MenuEntry pushes(MenuRow row, const char16_t* key, std::nullptr_t) = delete;

// The row of a mode outside the mode choice: its name and its command.
constexpr MenuEntry modeEntry(MenuRow row, GameMode mode)
{
    return posts(row, gamemodes::row(mode).name, modeCommand(mode));
}

DRef<GUIWidget> settingsScreen(ScreenContext& context)
{
    // The game keeps it: the volume keys move its sliders.
    return context.screens().rebuild(ScreenId::kSettings);
}

// One entry per row, in the rows' order.
constexpr MenuEntry kMenuEntries[] = {
    posts(kRowContinue, u"CONTINUE", ACTION_CONTINUE),
    posts(kRowRestart, u"RESTART_LEVEL", ACTION_RESTART_LEVEL),
    posts(kRowDisconnect, u"DISCONNECT", ACTION_DISCONNECT),
    pushes(kRowSingleGame, u"SINGLE_GAME", screens::createModeSelectScreen),
    modeEntry(kRowHotSeat, kModeHotSeat),
    posts(kRowProfiles, u"CHANGE_PROFILE", ACTION_PROFILES),
    posts(kRowLanguage, kLanguageKey, ACTION_LANGUAGE_NEXT),
    pushes(kRowSettings, u"SETTINGS", settingsScreen),
    pushes(kRowHiscores, u"HIGHSCORES", screens::createHiscoreModeScreen),
    pushes(kRowHelp, u"HELP", helpMenu),
    pushes(kRowMoreGames, u"MORE_GAMES", screens::createMoreGamesScreen),
    pushes(kRowAbout, u"ABOUT", screens::createAboutScreen),
    posts(kRowExit, u"EXIT", ACTION_EXIT),
};

constexpr bool entriesInRowOrder()
{
    for (int32_t i = 0; i < kMenuRows; ++i) {
        if (kMenuEntries[i].row != i) {
            return false;
        }
    }
    return true;
}
static_assert(
    std::size(kMenuEntries) == kMenuRows && entriesInRowOrder(), "each menu row has one entry, in the rows' order");

constexpr bool eachEntryOpensOneThing()
{
    for (const MenuEntry& entry : kMenuEntries) {
        if ((entry.code != 0) == entry.pushesScreen) {
            return false;
        }
    }
    return true;
}
static_assert(eachEntryOpensOneThing(), "each menu row either posts a command or pushes a screen");

// A mode that the mode choice does not offer is started by a row of its own.
constexpr bool everyModeHasAWayIn()
{
    for (const GameModeRow& mode : gamemodes::kRows) {
        bool found = mode.inModeChoice;
        for (const MenuEntry& entry : kMenuEntries) {
            found = found || entry.code == mode.command;
        }
        if (!found) {
            return false;
        }
    }
    return true;
}
static_assert(everyModeHasAWayIn(),
    "a mode outside the mode choice needs a row of the main menu: a MenuRow and its modeEntry in kMenuEntries");

}  // namespace

// ------------------------------------------------------------ first screen

void screens::showFirstScreen(ScreenContext& context)
{
    if (context.options().chooseLanguage()) {
        context.pushScreen(screens::createLanguageScreen(context));
        return;
    }
    context.screens().rebuild(ScreenId::kMenu);
    context.pushScreen(
        context.kit().createQuestion(u"ENABLE_SOUND", ACTION_SOUND_YES, ACTION_SOUND_NO, nullptr, nullptr));
}

DRef<GUIWidget> screens::createLanguageScreen(ScreenContext& context)
{
    const bool labels = context.options().touchInput() != 1;
    DRef<GUIWidget> screen
        = context.kit().createModalScreen(labels ? u"OK" : nullptr, nullptr, nullptr, nullptr, kScreenTitle, false);
    const int32_t count = LangInfo::languageCount();
    if (count <= 0) {
        return screen;
    }
    context.screens().rebuild(ScreenId::kMenu);
    // Either answer's command puts the menu up; pushing it here as well would
    // leave it twice on the stack.
    DRef<GUIWidget> next
        = context.kit().createQuestion(u"ENABLE_SOUND", ACTION_SOUND_YES, ACTION_SOUND_NO, nullptr, nullptr);

    DRef<GUIWidget> panel = context.kit().createMenuPanel(screen, kMenuPanel);
    // Two drag-scroll actions per drag: the list moves four times as far as the pointer.
    panel->bindChainedAction(GUI_EVENT_DRAG, GUI_ACTION_DRAG_SCROLL, 0, nullptr, nullptr);
    const int32_t rowHeight = context.kit().menuAnimationHeight(kMenuRow);
    const int32_t width = context.displayWidth();
    if (int64_t(count) * rowHeight < (5 * context.displayHeight()) >> 3) {
        panel->setSize(width, rowHeight * (count + 1));
    }
    for (int32_t i = 0; i < count; ++i) {
        DRef<GUIWidget> row = context.kit().createMenuRow(i, nullptr, nullptr, lit(kFlagPrefix) + LangInfo::nameAt(i));
        if (DRef<DImage> flag = LangInfo::flagImageAt(i)) {
            row->getText()->setToken(lit(u"%FLAG%"), newRef<GUIAnimation>(flag));
        }
        row->bindChainedAction(GUI_EVENT_SOFT_LEFT, GUI_ACTION_SET_STATE, GUI_STATE_ACTIVATED, nullptr, nullptr)
            ->soundId
            = kMenuSelectSound;
        // A code past the language range would be another command.
        if (i < kActionLanguageCount) {
            row->bindChainedAction(kRowActivated, ACTION_CHOOSE_LANGUAGE + i, 0, nullptr, nullptr);
            row->bindChainedAction(kRowActivated, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
            row->bindChainedAction(kRowActivated, GUI_ACTION_PUSH_SCREEN, 0, next, nullptr);
        }
        panel->addChild(row);
    }
    context.kit().finishMenuPanel(panel);
    return screen;
}

void screens::setLanguageLabel(const DRef<GUIWidget>& widget)
{
    if (!widget) {
        throwException<DNullPointerException>(MODULE, __LINE__);
    }
    widget->setText(lit(kFlagPrefix) + LangInfo::currentName());
    DRef<DImage> flag = LangInfo::currentFlagImage();
    widget->getText()->setToken(lit(u"%FLAG%"), flag ? DRef<DObject>(newRef<GUIAnimation>(flag)) : DRef<DObject>());
}

void screens::setLanguageTokens(ScreenContext& context)
{
    DRef<GUIEngine> engine = context.engine();
    const GameAssets& assets = context.assets();
    // Without an address the about text shows none, not the key.
    const DRef<DString> vendor = context.options().vendorUrl();
    engine->setToken(lit(u"%VENDOR_URL%"), vendor ? vendor : lit(u""));
    engine->setToken(lit(u"%GAME_SITE_URL%"), assets.text(lit(u"GAME_SITE_URL")));
    engine->setToken(lit(u"%GAME_SITE_URL2%"), assets.text(lit(u"GAME_SITE_URL2")));
    engine->setToken(lit(u"%SUPPORT_EMAIL%"), assets.text(lit(u"SUPPORT_EMAIL")));
}

// ------------------------------------------------------------- main menu

namespace {

// The row that chooses the language: previous and next by the side keys and
// by its two arrows.
void dressLanguageRow(ScreenContext& context, const DRef<GUIWidget>& row)
{
    row->id = kLanguageRow;
    context.kit().addStepArrows(row, ACTION_LANGUAGE_PREVIOUS, ACTION_LANGUAGE_NEXT);
    if (LangInfo::languageCount() == 1) {
        row->setState(GUI_STATE_VISIBLE | GUI_STATE_ENABLED, false);
    }
}

}  // namespace

DRef<GUIWidget> screens::createMainMenu(ScreenContext& context, int32_t inGameMenu)
{
    const int32_t height = context.displayHeight();
    const bool keyless = context.options().platformType() == kKeylessPlatform;
    int32_t panelHeight = height - 2 * ninetyPercent(context.kit().menuAnimationHeight(kScrollArrowUp));
    DRef<GUIWidget> screen;
    if (keyless) {
        screen = context.kit().createModalScreen(nullptr, nullptr, nullptr, nullptr, kScreenTitle, false);
    } else {
        screen = context.kit().createModalScreen(u"OK", u"EXIT", nullptr, nullptr, kScreenTitle, false);
        screen->bindChainedAction(GUI_EVENT_SOFT_RIGHT, ACTION_EXIT, 0, nullptr, nullptr);
        panelHeight -= ninetyPercent(context.kit().menuAnimationHeight(kLeftSoftKey));
    }
    // A panel that high would scroll its rows under the title and its arrows
    // over it, and hide the last row under the soft keys: it ends where the
    // arrows outside its edges still clear both bars.
    const int32_t arrows = std::max(context.kit().menuAnimationHeight(kScrollArrowUpOutside),
        context.kit().menuAnimationHeight(kScrollArrowDownOutside));
    panelHeight = context.kit().wholeRowsHeight(
        std::min(panelHeight, context.kit().heightBetweenBars(kScreenTitle) - 2 * arrows));
    screen->id = kMainMenu;
    screen->bindChainedAction(GUI_EVENT_SHOW, ACTION_LANGUAGE_LABEL, 0, nullptr, nullptr);

    DRef<GUIWidget> panel = context.kit().createMenuPanel(screen, kMenuPanel);
    panel->setSize(context.displayWidth(), panelHeight);
    // Two drag-scroll actions per drag: the menu moves four times as far as the pointer.
    panel->bindChainedAction(GUI_EVENT_DRAG, GUI_ACTION_DRAG_SCROLL, 0, nullptr, nullptr);

    std::array<DRef<GUIWidget>, kMenuRows> rows;
    for (int32_t i = 0; i < kMenuRows; ++i) {
        const bool language = i == kRowLanguage;
        rows[i] = context.kit().createMenuRow(
            i, language ? nullptr : kMenuEntries[i].key, nullptr, language ? lit(u"LANG") : nullptr);
        if (language) {
            dressLanguageRow(context, rows[i]);
        }
        panel->addChild(rows[i]);
    }
    auto hide = [&rows](int32_t row) { rows[row]->setState(GUI_STATE_VISIBLE, false); };
    if (!inGameMenu) {
        hide(kRowContinue);
        hide(kRowRestart);
        hide(kRowDisconnect);
    }
    if (context.options().noMoreGames()) {
        hide(kRowMoreGames);
    }
    if (keyless) {
        hide(kRowExit);
    }
    rows[kRowSingleGame]->getText()->setImageFont(
        screenparts::bitmapFont(*context.assets().fonts(), FontSet::kMenuWhiteFont));
    context.kit().finishMenuPanel(panel);

    // The screens the rows push are built here, in the rows' order.
    for (int32_t i = 0; i < kMenuRows; ++i) {
        const MenuEntry& entry = kMenuEntries[i];
        if (entry.screen) {
            rows[i]->addAction(kRowActivated, pushOf(entry.screen(context)));
        } else {
            rows[i]->bindChainedAction(kRowActivated, entry.code, 0, nullptr, nullptr);
        }
    }
    for (int32_t i = kRowContinue; i <= kRowDisconnect; ++i) {
        rows[i]->id = kContinueRow + i;
    }
    return screen;
}

// ------------------------------------------------------------------ help

DRef<GUIWidget> screens::createHelpScreen(ScreenContext& context, const char16_t* pageKey)
{
    const int32_t width = context.displayWidth();
    const int32_t height = context.displayHeight();
    DRef<GUIWidget> screen = context.kit().createOverlayScreen(u"DOWN", u"BACK", nullptr, nullptr, kScreenTitle, false);
    screen->bindChainedAction(GUI_EVENT_FIRE, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    screen->bindChainedAction(GUI_EVENT_SOFT_RIGHT, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    screen->bindChainedAction(GUI_EVENT_SHOW, ACTION_HELP_PAGE_SHOWN, 0, lit(pageKey), nullptr);

    const int32_t textHeight = (3 * height) >> 2;
    DRef<GUIWidget> text = context.kit().createTextBlock(
        kHelpText, pageKey, width - (width >> 2), textHeight, GUIText::ALIGN_JUSTIFY | GUIText::ALIGN_TOP);
    text->getText()->newlineBreaks = true;
    text->bindChainedAction(GUI_EVENT_DRAG, GUI_ACTION_DRAG_SCROLL, 0, nullptr, nullptr);
    text->acceptsDrag = true;
    text->ignoresDrag = false;
    const std::u16string_view key(pageKey);
    if (key == u"HELP_STR4" || key == u"HELP_TOUCH_STR4") {
        DRef<GUIImageSet> cubes = imageSet(context.assets().images(GameAssets::kHelpCubeSet));
        for (const CubeToken& t : kCubeTokens) {
            text->getText()->setToken(lit(t.token), newRef<GUIAnimation>(cubes, t.animation, true));
        }
    }
    screen->addChild(text);

    DRef<GUIVScrollBar> bar = newRef<GUIVScrollBar>(text, 0, 0, 0, 0, kHelpScrollBar);
    DRef<GUIImageSet> menu = imageSet(context.assets().images(GameAssets::kMenuSet));
    const std::pair<DRef<GUIWidget>, int32_t> parts[] = {
        {bar->getFourthPartWidget(), kScrollBarThumb},
        {bar->getFirstPartWidget(), kScrollBarUp},
        {bar->getSecondPartWidget(), kScrollBarDown},
        {bar->getThirdPartWidget(), kScrollBarTrack},
    };
    for (const auto& [part, animation] : parts) {
        part->addImageManagerAnimation(GUI_SLOT_BACKGROUND, menu, animation, true, 0, 0);
    }
    bar->setAnchors(GUI_ANCHOR_RIGHT | GUI_ANCHOR_MIDDLE);
    const int32_t barWidth = std::max(
        context.kit().menuAnimationWidth(kScrollBarTrack), context.kit().menuAnimationWidth(kScrollBarThumb));
    bar->setSize(barWidth, textHeight);
    bar->setPosition((-barWidth) >> 1, 0);
    bar->layer = 1;
    screen->addChild(bar);

    // The keys scroll the text instead of moving the focus.
    screen->bindActionFor(text, GUI_EVENT_UP, GUI_ACTION_SCROLL_UP, 0, nullptr, nullptr);
    screen->bindActionFor(text, GUI_EVENT_DOWN, GUI_ACTION_SCROLL_DOWN, 0, nullptr, nullptr);
    screen->bindActionFor(text, GUI_EVENT_SOFT_LEFT, GUI_ACTION_SCROLL_DOWN, textHeight / 2, nullptr, nullptr);
    screen->bindChainedActionFor(text, GUI_EVENT_SHOW, GUI_ACTION_SCROLL_TOP, 0, nullptr, nullptr);
    return screen;
}

// ------------------------------------------------------------------ commands

namespace {

using commands::need;

void chooseLanguage(ScreenContext& context, const DRef<GUIAction>&, int32_t language)
{
    LangInfo::select(language);
    context.assets().loadTexts();
    context.options().loadUrls();
    screens::setLanguageTokens(context);
}

// Offset 0: YES, 1: NO.
void answerSound(ScreenContext& context, const DRef<GUIAction>&, int32_t no)
{
    const DRef<SoundManager>& sounds = context.sounds();
    sounds->enabled = no == 0;
    if (sounds->enabled) {
        sounds->play(kMenuMusic, true, 0);
    }
    screens::closeProfiles(context);
}

// Offset 0: previous, 1: next.
void stepLanguage(ScreenContext& context, const DRef<GUIAction>& action, int32_t next)
{
    const int32_t count = LangInfo::languageCount();
    int32_t i = LangInfo::currentIndex() + (next ? 1 : -1);
    if (i < 0) {
        i = count - 1;
    }
    if (i >= count) {
        i = 0;
    }
    // The address table stays in the language it was loaded in.
    LangInfo::select(i);
    context.assets().loadTexts();
    screens::setLanguageTokens(context);
    if (DRef<GUIWidget> row = commands::targetWithId(action, kLanguageRow)) {
        screens::setLanguageLabel(row);
    }
}

void showLanguageLabel(ScreenContext&, const DRef<GUIAction>& action, int32_t)
{
    screens::setLanguageLabel(need(action->getTargetWidget())->findChild(kLanguageRow, true));
}

void continuePlay(ScreenContext& context, const DRef<GUIAction>&, int32_t)
{
    if (context.flow().inGame() && context.states().menuFromMap()) {
        context.states().enter(ScreenStates::kMap);
    } else if (context.flow().inGame()) {
        context.states().enter(ScreenStates::kBoard);
        context.flow().setGameState(LevelFlow::kPlaying);
    }
}

void disconnect(ScreenContext& context, const DRef<GUIAction>&, int32_t)
{
    context.flow().endInterruptedGame();
    context.states().leaveMap();
    context.postToMenu(ACTION_MENU_ITEMS);
}

void askSound(ScreenContext& context, const DRef<GUIAction>&, int32_t)
{
    context.screens().rebuild(ScreenId::kMenu);
    // The answer's command puts the menu up (closeProfiles); the question
    // pushing it as well would stack it twice.
    context.pushScreen(
        context.kit().createQuestion(u"ENABLE_SOUND", ACTION_SOUND_YES, ACTION_SOUND_NO, nullptr, nullptr));
}

void showMenuItems(ScreenContext& context, const DRef<GUIAction>&, int32_t)
{
    DRef<GUIWidget> menu = need(context.screens().held(ScreenId::kMenu));
    DRef<GUIWidget> continueRow = need(menu->findChild(kContinueRow, true));
    DRef<GUIWidget> restartRow = need(menu->findChild(kRestartRow, true));
    DRef<GUIWidget> disconnectRow = need(menu->findChild(kDisconnectRow, true));
    continueRow->setState(GUI_STATE_VISIBLE, context.flow().inGame());
    disconnectRow->setState(GUI_STATE_VISIBLE, false);
    restartRow->setState(GUI_STATE_VISIBLE, context.flow().inGame());
    DRef<GUIWidget> panel = need(menu->findChild(kMenuPanel, false));
    context.kit().layoutChildren(panel, 0, -1);
    panel->measureContent();
    panel->focusFirstChild();
}

void askExit(ScreenContext& context, const DRef<GUIAction>&, int32_t)
{
    context.pushScreen(context.kit().createQuestion(u"EXIT_GAME", GUI_ACTION_EXIT, -1, nullptr, nullptr));
}

void helpPageShown(ScreenContext&, const DRef<GUIAction>& action, int32_t)
{
    DRef<GUIComposite> page = need(dynamicRefCast<GUIComposite>(action->getTargetWidget()));
    DRef<GUIWidget> text = need(page->findChild(kHelpText, false));
    DRef<GUIWidget> bar = need(page->findChild(kHelpScrollBar, false));
    DRef<GUIText> content = need(text->getText());
    // Against the horizontal offset, which stays 0 while the text is no wider than its area.
    const bool longText = content->heightForWidth(text->client.width) >= text->client.height - text->scrollX;
    bar->setState(GUI_STATE_VISIBLE, longText);
    need(page->getFirstPartWidget())->setState(GUI_STATE_VISIBLE, longText);
}

}  // namespace

std::span<const CommandRow> commands::menus()
{
    static constexpr CommandRow rows[] = {
        {ACTION_CHOOSE_LANGUAGE, kActionLanguageCount, chooseLanguage},
        {ACTION_SOUND_YES, 2, answerSound},
        {ACTION_LANGUAGE_PREVIOUS, 2, stepLanguage},
        {ACTION_LANGUAGE_LABEL, 1, showLanguageLabel},
        {ACTION_CONTINUE, 1, continuePlay},
        {ACTION_DISCONNECT, 1, disconnect},
        {ACTION_ASK_SOUND, 1, askSound},
        {ACTION_MENU_ITEMS, 1, showMenuItems},
        {ACTION_EXIT, 1, askExit},
        {ACTION_HELP_PAGE_SHOWN, 1, helpPageShown},
    };
    return rows;
}
