// The hero dialogs of the story mode: one screen, built once, with the two
// portraits on a level background and a speech bubble; NEXT turns the page,
// SKIP (OK on the last page) leaves for the level start or the next level.
#include "src/Menu/game/ScreenContext.h"
#include "src/Menu/screens/DialogScreens.h"
#include "src/Menu/screens/LevelScreens.h"
#include "src/Menu/screens/SettingsScreens.h"

#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIGameLib.h"
#include "projects/guilib/GUIModalScreen.h"
#include "src/Menu/game/ActionCodes.h"
#include "src/Menu/game/GameCommands.h"
#include "src/Menu/builders/MenuBuilders.h"
#include "src/Menu/builders/GameSounds.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/KeyState.h"
#include "src/gamelib/MenuAnimations.h"
#include "src/gamelib/ScreenCanvas.h"

namespace {

using screenparts::lit;

// The story's two chained pairs: the opening and the finale, with the
// interlude between the finale's two dialogs.
constexpr int32_t kOpening = 0;
constexpr int32_t kFinale = 11;
constexpr int32_t kEpilogue = 12;
// Pieces of the bubble frame by slot (corners, then edges), and its fill.
constexpr int32_t kFramePieces[8] = {kBubbleTopLeft, kBubbleTopRight, kBubbleBottomLeft, kBubbleBottomRight,
    kBubbleTopEdge, kBubbleBottomEdge, kBubbleLeftEdge, kBubbleRightEdge};
constexpr int32_t kFrameAlpha = 150;

// "HEROES_DIALOG<n>_PERSON<k>" of the string table.
DRef<DString> personName(const GameAssets& assets, int32_t dialog, int32_t person)
{
    return assets.text(lit(u"HEROES_DIALOG") + dialog + u"_PERSON" + person);
}

// The page step as a widget callback; the widgets never outlive the game,
// which disposes them on release.
GUIActionCallback pageStep(ScreenContext* context)
{
    return [context](const DRef<GUIAction>& a) { return screens::onDialogPage(*context, a); };
}

}  // namespace

DRef<GUIWidget> screens::createDialogScreen(ScreenContext& context)
{
    DRef<GUIWidget> screen = context.kit().createModalScreen(u"SKIP", u"NEXT", nullptr, nullptr, -1, false);
    screen->horizontalScrolling = false;
    screen->verticalScrolling = false;
    for (int32_t id : {MenuBuilders::kFirstPortrait, MenuBuilders::kSecondPortrait}) {
        DRef<GUIWidget> portrait = newRef<GUIWidget>(id);
        portrait->sizeFromBackground = true;
        screen->addChild(portrait);
    }
    screen->addChild(screens::createDialogFrame(context));
    screen->bindChainedAction(GUI_EVENT_SHOW, ACTION_CALLBACK_ONLY, 0, nullptr, pageStep(&context));
    screen->bindChainedAction(GUI_EVENT_SOFT_LEFT, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    context.screens().ensure(ScreenId::kLevelStart);
    return screen;
}

DRef<GUIWidget> screens::createDialogFrame(ScreenContext& context)
{
    DRef<GUIImageSet> menu = newRef<GUIImageManagerSet>(context.assets().images(GameAssets::kMenuSet));
    DRef<GUIWidget> text = newRef<GUIWidget>(MenuBuilders::kBubbleText);
    text->setText(lit(u""));
    text->getText()->setFont(screenparts::widgetFont(*context.assets().fonts(), FontSet::kGameFont));

    DRef<GUIWidget> frame = newRef<GUIWidget>(MenuBuilders::kBubbleFrame);
    for (int32_t slot = 0; slot < 8; ++slot) {
        DRef<GUIAnimation> piece = frame->addImageManagerAnimation(slot, menu, kFramePieces[slot], true, 0, 0);
        piece->drawMode = 2;
        piece->alpha = kFrameAlpha;
    }
    // The client area lies inside the pieces: the frame starts as wide and
    // high as its edges, so a later resize keeps those margins.
    const GUIAnimationBoxes left = menu->boxes(kFramePieces[GUI_SLOT_LEFT]);
    const GUIAnimationBoxes right = menu->boxes(kFramePieces[GUI_SLOT_RIGHT]);
    const GUIAnimationBoxes top = menu->boxes(kFramePieces[GUI_SLOT_TOP]);
    const GUIAnimationBoxes bottom = menu->boxes(kFramePieces[GUI_SLOT_BOTTOM]);
    frame->setSize(left.lastWidth + right.lastWidth + 1, top.lastHeight + bottom.lastHeight + 1);
    frame->setClientRect(left.lastWidth, top.lastHeight, 1, 1, false);
    DRef<GUIAnimation> fill = frame->addImageManagerAnimation(GUI_SLOT_BACKGROUND, menu, kBubbleFill, true, 0, 0);
    fill->drawMode = 2;
    fill->alpha = kFrameAlpha;
    frame->addChild(text);

    DRef<GUIWidget> tail = newRef<GUIWidget>(MenuBuilders::kBubbleTail);
    tail->sizeFromBackground = true;

    DRef<GUIWidget> container = newRef<GUIWidget>(MenuBuilders::kDialogContainer);
    container->setSize(context.displayWidth(), context.displayHeight());
    container->addChild(frame);
    container->addChild(tail);
    return container;
}

bool screens::showHeroDialog(ScreenContext& context, int32_t record)
{
    if (!context.dialogs().choose(record)) {
        return false;
    }
    context.pushScreen(context.screens().ensure(ScreenId::kHeroDialog));
    return true;
}

bool screens::onDialogPage(ScreenContext& context, const DRef<GUIAction>&)
{
    GameAssets& assets = context.assets();
    const DRef<ImageManager>& heroImages = assets.ensure(GameAssets::kHeroSet, false);
    assets.sounds()->playSound(kCubeStartSound, 0);

    DRef<GUIModalScreen> screen = dynamicRefCast<GUIModalScreen>(context.screens().held(ScreenId::kHeroDialog));
    if (!screen) {
        throwException<DNullPointerException>("src\\Menu\\screens\\DialogScreens", __LINE__);
    }
    DRef<GUIWidget> leftKey = screen->getFirstPartWidget();
    DRef<GUIWidget> rightKey = screen->getSecondPartWidget();
    HeroDialogs& dialogs = context.dialogs();
    const HeroesDialogRecord& dialog = dialogs.current();
    const int32_t n = dialog.index;
    const int32_t listedPages = dialogs.listedPages();
    // Between the finale's last page and the epilogue's first.
    if (dialogs.interludeNext() && n == kEpilogue && dialog.pageCount == listedPages) {
        context.states().enter(ScreenStates::kHeroInterlude);
    }
    dialogs.setInterludeNext(false);

    if (dialog.pageCount == listedPages) {
        leftKey->setTextKey(lit(u"SKIP"));
        rightKey->setState(GUI_STATE_VISIBLE, true);
        screen->bindAction(GUI_EVENT_SOFT_RIGHT, ACTION_CALLBACK_ONLY, 0, nullptr, pageStep(&context));
        screen->bindAction(GUI_EVENT_FIRE, GUI_ACTION_SEND_EVENT, GUI_EVENT_SOFT_RIGHT, nullptr, nullptr);
    }

    // Leaving: to the level start before a level, else on to the next level;
    // the story's finale ends with the about screen.
    screen->setAction(GUI_EVENT_SOFT_LEFT, nullptr);
    screen->bindChainedAction(GUI_EVENT_SOFT_LEFT, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    if (dialog.beforeLevel) {
        screen->bindChainedAction(
            GUI_EVENT_SOFT_LEFT, GUI_ACTION_PUSH_SCREEN, 0, context.screens().held(ScreenId::kLevelStart), nullptr);
    } else {
        screen->bindChainedAction(GUI_EVENT_SOFT_LEFT, ACTION_NEXT_LEVEL, 0, nullptr, nullptr);
    }
    if (n == kFinale || n == kEpilogue) {
        screen->bindChainedAction(
            GUI_EVENT_SOFT_LEFT, GUI_ACTION_PUSH_SCREEN, 0, screens::createAboutScreen(context), nullptr);
    }

    if (dialog.background != dialogs.background()) {
        dialogs.setBackground(dialog.background);
        DRef<DImage> image = GameLib::needImage(lit(u"img/back") + dialogs.background(), false);
        screen->addImage(GUI_SLOT_BACKGROUND, image, 0, 0)->alignment = 10;
        screen->selectAnimations(false);
    }

    const DRef<GUIImageSet> heroes = newRef<GUIImageManagerSet>(heroImages);
    DRef<DString> first = personName(assets, n, 1);
    context.kit().showHero(heroes, screen, MenuBuilders::kFirstPortrait, first, true);
    context.kit().showHero(heroes, screen, MenuBuilders::kSecondPortrait, personName(assets, n, 2), false);
    const bool low = !(first->equalsLiteral(u"SYATIHOKO") && dialog.personFirst);
    const int32_t page = listedPages - dialog.pageCount;
    context.kit().setupDialogWidgets(
        screen, assets.text(lit(u"DIALOG") + n + u"_" + page), low, dialog.personFirst != 0);

    dialogs.turnPage();

    if (dialog.pageCount <= 0) {
        // The chained dialogs go on only where the data has the next one.
        // The last page stays on screen until NEXT; the finale's NEXT then
        // shows the interlude before the epilogue.
        const bool chained = (n == kOpening || n == kFinale) && n + 1 < dialogs.count();
        if (chained) {
            dialogs.choose(n + 1);
            dialogs.setInterludeNext(n == kFinale);
        } else {
            leftKey->setTextKey(lit(u"OK"));
            rightKey->setState(GUI_STATE_VISIBLE, false);
            screen->setAction(GUI_EVENT_SOFT_RIGHT, nullptr);
            screen->bindAction(GUI_EVENT_FIRE, GUI_ACTION_SEND_EVENT, GUI_EVENT_SOFT_LEFT, nullptr, nullptr);
        }
    }
    context.clearKeys();
    return false;
}

// ------------------------------------------------------------------ commands

namespace {

void nextLevel(ScreenContext& context, const DRef<GUIAction>&, int32_t)
{
    context.flow().nextLevel();
}

}  // namespace

std::span<const CommandRow> commands::dialogs()
{
    static constexpr CommandRow rows[] = {
        {ACTION_NEXT_LEVEL, 1, nextLevel},
    };
    return rows;
}
