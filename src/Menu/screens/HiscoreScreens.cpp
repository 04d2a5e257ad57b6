// The score screens: the mode choice, the per-mode menu of local and online
// tables, the local table with its total, the online table and the wait
// while a total is sent to the score server.
#include "src/Menu/game/ScreenContext.h"
#include "src/Menu/screens/HiscoreScreens.h"

#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/win/lang/DSystem.h"
#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIGameLib.h"
#include "projects/guilib/GUIText.h"
#include "projects/guilib/GUIVScrollBar.h"
#include "src/Menu/game/ActionCodes.h"
#include "src/Menu/game/GameCommands.h"
#include "src/Menu/records/GlobalHiscoreTable.h"
#include "src/Menu/records/HiscoreTable.h"
#include "src/Menu/builders/MenuBuilders.h"
#include "src/gamelib/MenuAnimations.h"
#include "src/gamelib/ScreenCanvas.h"

#include <algorithm>
#include <climits>
#include <string>

namespace {

using screenparts::command;
using screenparts::lit;

std::u16string decimal(int32_t value)
{
    return std::u16string(DInteger::toString(value)->view());
}

// A row's score; a row that lost its scores counts 0.
int32_t rowScore(const DRef<DintArray2d>& rows, int32_t index)
{
    const DintArray* row = rows->row(index);
    return row && row->length > 0 ? row->at(0) : 0;
}

// A score screen's caption. On the screen itself it would lie under the
// title picture, which shows the game's name: it stands just below it.
void addCaption(ScreenContext& context, const DRef<GUIWidget>& screen, const char16_t* key)
{
    const int32_t width = context.displayWidth();
    DRef<GUIWidget> caption = context.kit().createTextBlock(-1, key, width, 0, GUIText::ALIGN_CENTER);
    caption->setSize(width, caption->getText()->heightForWidth(width));
    caption->setAnchors(GUI_ANCHOR_CENTER | GUI_ANCHOR_TOP);
    caption->setPosition(0, context.kit().titleHeight(kScreenTitle));
    screen->addChild(caption);
}

}  // namespace

DRef<GUIWidget> screens::createHiscoreModeScreen(ScreenContext& context)
{
    const int32_t rowHeight = context.kit().menuAnimationHeight(kMenuRow);
    DRef<GUIWidget> screen = context.kit().createModalScreen(
        context.options().touchScreen() ? nullptr : u"OK", u"BACK", nullptr, nullptr, kScreenTitle, false);
    addCaption(context, screen, u"HISCORE_TITLE");
    screen->bindChainedAction(GUI_EVENT_SOFT_RIGHT, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);

    // The runtime answers -1 for the network property, so the online tables are offered.
    const bool network = DSystem::getIntProperty(lit(u"platform.network")) != 0;
    DRef<GUIWidget> list = context.kit().createMenuPanel(screen);
    for (int32_t i = 0; i < gamemodes::kScoreTables; ++i) {
        const GameModeRow& mode = gamemodes::row(gamemodes::modeOfScoreTable(i));
        DRef<GUIAction> choice = network ? command(GUI_ACTION_PUSH_SCREEN,
                                     screens::createHiscoreMenu(context, mode.tableTitle, ACTION_SHOW_LOCAL_TABLE + i,
                                         ACTION_SHOW_ONLINE_TABLE + i, ACTION_UPDATE_ONLINE_TABLE + i))
                                         : command(ACTION_SHOW_LOCAL_TABLE + i);
        list->addChild(context.kit().createMenuRow(i, mode.name, choice));
    }
    list->setSize(context.displayWidth(), 4 * rowHeight);
    context.kit().finishMenuPanel(list);
    return screen;
}

DRef<GUIWidget> screens::createHiscoreMenu(
    ScreenContext& context, const char16_t* titleKey, int32_t localCode, int32_t showCode, int32_t updateCode)
{
    DRef<GUIWidget> online
        = context.kit().createMenuScreen({u"SHOW", u"UPDATE"}, {command(showCode), command(updateCode)});
    DRef<GUIWidget> menu = context.kit().createMenuScreen(
        {u"LOCAL_HISCORE", u"GLOBAL_HISCORE"}, {command(localCode), command(GUI_ACTION_PUSH_SCREEN, online)});
    addCaption(context, menu, titleKey);
    return menu;
}

namespace {

// The text area of a table screen, its scroll bar and its keys: up and down
// scroll, DOWN scrolls half a page, fire and BACK close it; it opens at the top.
DRef<GUIWidget> tableScreen(ScreenContext& context, const DRef<DString>& text)
{
    const int32_t width = context.displayWidth();
    const int32_t height = context.displayHeight();
    DRef<GUIWidget> screen = context.kit().createModalScreen(u"DOWN", u"BACK", nullptr, nullptr, kScreenTitle, false);
    screen->bindChainedAction(GUI_EVENT_FIRE, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    screen->bindChainedAction(GUI_EVENT_SOFT_RIGHT, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);

    const int32_t areaHeight = (3 * height) >> 2;
    DRef<GUIWidget> area = context.kit().createTextBlock(-1, nullptr, width - (width >> 2), areaHeight, 2);
    area->setText(text);
    screen->addChild(area);

    const DRef<GUIImageSet> menuSet = newRef<GUIImageManagerSet>(context.assets().images(GameAssets::kMenuSet));
    DRef<GUIVScrollBar> bar = newRef<GUIVScrollBar>(area, 0, 0, 0, 0, -1);
    bar->getFirstPartWidget()->addImageManagerAnimation(GUI_SLOT_BACKGROUND, menuSet, kScrollBarUp, true, 0, 0);
    bar->getSecondPartWidget()->addImageManagerAnimation(GUI_SLOT_BACKGROUND, menuSet, kScrollBarDown, true, 0, 0);
    bar->getThirdPartWidget()->addImageManagerAnimation(GUI_SLOT_BACKGROUND, menuSet, kScrollBarTrack, true, 0, 0);
    bar->getFourthPartWidget()->addImageManagerAnimation(GUI_SLOT_BACKGROUND, menuSet, kScrollBarThumb, true, 0, 0);
    bar->setAnchors(GUI_ANCHOR_RIGHT | GUI_ANCHOR_MIDDLE);
    const int32_t barWidth = std::max(
        context.kit().menuAnimationWidth(kScrollBarTrack), context.kit().menuAnimationWidth(kScrollBarThumb));
    bar->setSize(barWidth, areaHeight);
    bar->setPosition(-barWidth / 2, 0);
    bar->layer = 1;
    screen->addChild(bar);

    area->bindChainedAction(GUI_EVENT_DRAG, GUI_ACTION_DRAG_SCROLL, 0, nullptr, nullptr);
    area->acceptsDrag = true;
    screen->bindActionFor(area, GUI_EVENT_UP, GUI_ACTION_SCROLL_UP, 0, nullptr, nullptr);
    screen->bindActionFor(area, GUI_EVENT_DOWN, GUI_ACTION_SCROLL_DOWN, 0, nullptr, nullptr);
    screen->bindActionFor(area, GUI_EVENT_SOFT_LEFT, GUI_ACTION_SCROLL_DOWN, areaHeight / 2, nullptr, nullptr);
    screen->bindChainedActionFor(area, GUI_EVENT_SHOW, GUI_ACTION_SCROLL_TOP, 0, nullptr, nullptr);
    return area;
}

// The sum of the levels' scores, kept within an int (a damaged record may hold any score).
int32_t totalScore(const DRef<HiscoreTable>& table)
{
    int64_t total = 0;
    const int32_t rows = table->rows ? table->rows->length : 0;
    for (int32_t j = 0; j < rows; ++j) {
        total += rowScore(table->rows, j);
    }
    return int32_t(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

}  // namespace

DRef<GUIWidget> screens::createHiscoreTableScreen(ScreenContext& context, const DRef<HiscoreTable>& table)
{
    const GameAssets& assets = context.assets();
    std::u16string text(assets.text(lit(u"HISCORE_TITLE_TABLE"))->view());
    text += assets.text(lit(u"TOTAL_SCORE"))->view();
    const std::u16string levelWord(assets.text(lit(u"LEVEL"))->view());
    const int32_t rows = table->rows ? table->rows->length : 0;
    for (int32_t j = 0; j < rows; ++j) {
        text += u"<ALIGN ALIGN=LEFT>" + levelWord + u" " + decimal(j + 1) + u"<ALIGN ALIGN=RIGHT>"
            + decimal(rowScore(table->rows, j)) + u"<BR>";
    }
    DRef<GUIWidget> area = tableScreen(context, DString::fromView(text));
    area->getText()->setToken(lit(u"%TOTAL_SCORE%"), DInteger::toString(totalScore(table)));
    return area->getParent();
}

DRef<GUIWidget> screens::createGlobalHiscoreScreen(ScreenContext& context, const DRef<GlobalHiscoreTable>& table)
{
    DRef<DString> own = context.records().playerName();
    std::u16string text;
    for (int32_t i = 0; i < table->count; ++i) {
        DRef<DString> name = staticRefCast<DString>(table->names->at(i));
        const bool mine = own && name && name->equals(own);
        text += u"<ALIGN ALIGN=LEFT>";
        text += mine ? u"<FONT FACE=%FONT_MENU%>" : u"<FONT FACE=%FONT_GAME%>";
        text += decimal(table->positions->at(i)) + u" ";
        // Names come from the server: shown as written, never as markup.
        if (DRef<DString> shown = GUIText::escape(name)) {
            text += shown->view();
        }
        text += u"<ALIGN ALIGN=RIGHT>" + decimal(table->scores->at(i)) + u"<BR>";
    }
    return tableScreen(context, DString::fromView(text))->getParent();
}

namespace {

// What the player is told when an update brings no table, by its cause.
constexpr struct {
    GlobalHiscoreTable::Failure failure;
    const char16_t* textKey;
} kFailureTexts[] = {
    {GlobalHiscoreTable::Failure::kUnreachable, u"SCORES_UNREACHABLE"},
    {GlobalHiscoreTable::Failure::kTimedOut, u"SCORES_TIMED_OUT"},
    {GlobalHiscoreTable::Failure::kRefused, u"SCORES_REFUSED"},
    {GlobalHiscoreTable::Failure::kUnreadable, u"SCORES_UNREADABLE"},
};

void showMessage(ScreenContext& context, const char16_t* textKey)
{
    context.pushScreen(context.kit().createMessageBox(textKey, u"OK", 0, nullptr, 0));
}

// Says why the table's last request brought no table; nothing when it did.
void showFailure(ScreenContext& context, const GlobalHiscoreTable& table)
{
    for (const auto& row : kFailureTexts) {
        if (row.failure == table.failure()) {
            showMessage(context, row.textKey);
        }
    }
}

}  // namespace

void screens::onGlobalHiscoreLoaded(ScreenContext& context, const DRef<GlobalHiscoreTable>& table)
{
    if (table->count == 0) {
        table->load();
    }
    // An empty table would not say why it is empty: there is no server to
    // ask, or it has not been asked yet.
    if (table->count == 0) {
        showMessage(context, GlobalHiscoreTable::scoreServerValid() ? u"NO_SCORES_YET" : u"NO_SCORE_SERVER");
        return;
    }
    context.pushScreen(screens::createGlobalHiscoreScreen(context, table));
}

void screens::requestGlobalHiscores(
    ScreenContext& context, const DRef<HiscoreTable>& local, const DRef<GlobalHiscoreTable>& global)
{
    if (!GlobalHiscoreTable::scoreServerValid()) {
        showMessage(context, u"NO_SCORE_SERVER");
        return;
    }
    DRef<DString> name = context.records().playerName();
    if (!global->submit(name, totalScore(local))) {
        showFailure(context, *global);
        return;
    }
    DRef<GUIWidget> box = context.kit().createMessageBox(u"WAIT_DATA", nullptr, 0, u"CANCEL", ACTION_CANCEL_ONLINE);
    // Only the answer or CANCEL closes the box: the cancel command pops it
    // itself (a pop of the box's own would take the menu under it as well),
    // and fire, without a left key, must not leave the request running unseen.
    box->bindAction(GUI_EVENT_SOFT_RIGHT, ACTION_CANCEL_ONLINE, 0, nullptr, nullptr);
    box->setAction(GUI_EVENT_SOFT_LEFT, nullptr);
    box->setAction(GUI_EVENT_FIRE, nullptr);
    context.pushScreen(box);
    context.tables().setPending(global);
    context.states().enter(ScreenStates::kOnlineWait);
}

void screens::pollOnlineTable(ScreenContext& context)
{
    const DRef<GlobalHiscoreTable>& pending = context.tables().pending();
    if (!pending || pending->poll() != 0) {
        return;
    }
    context.popScreen();
    if (pending->hasNewRows()) {
        pending->save();
        context.pushScreen(screens::createGlobalHiscoreScreen(context, pending));
    } else {
        showFailure(context, *pending);
    }
    context.states().enter(ScreenStates::kMenus);
}

// ------------------------------------------------------------------ commands

namespace {

// Offsets 0 classic, 1 arcade, 2 puzzle.
void showOnlineTable(ScreenContext& context, const DRef<GUIAction>&, int32_t table)
{
    screens::onGlobalHiscoreLoaded(context, context.tables().online(table));
}

void updateOnlineTable(ScreenContext& context, const DRef<GUIAction>&, int32_t table)
{
    screens::requestGlobalHiscores(context, context.tables().local(table), context.tables().online(table));
}

void cancelOnline(ScreenContext& context, const DRef<GUIAction>&, int32_t)
{
    context.tables().cancelOnline();
    context.popScreen();
    context.states().enter(ScreenStates::kMenus);
}

void showLocalTable(ScreenContext& context, const DRef<GUIAction>&, int32_t table)
{
    context.pushScreen(screens::createHiscoreTableScreen(context, context.tables().local(table)));
}

}  // namespace

std::span<const CommandRow> commands::hiscores()
{
    static constexpr CommandRow rows[] = {
        {ACTION_SHOW_ONLINE_TABLE, gamemodes::kScoreTables, showOnlineTable},
        {ACTION_UPDATE_ONLINE_TABLE, gamemodes::kScoreTables, updateOnlineTable},
        {ACTION_CANCEL_ONLINE, 1, cancelOnline},
        {ACTION_SHOW_LOCAL_TABLE, gamemodes::kScoreTables, showLocalTable},
    };
    return rows;
}
