// The shop of the story mode: five upgrades with levels 1 to 6, the next
// level of one costing its unit price times its current level. The money
// and the levels are the board's score keeper's.
#include "src/Menu/game/ScreenContext.h"
#include "src/Menu/game/WidgetIds.h"
#include "src/Menu/screens/ShopScreen.h"

#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/lang/RunFailure.h"
#include "projects/guilib/GUIEngine.h"
#include "projects/guilib/GUIGameLib.h"
#include "projects/guilib/GUIModalScreen.h"
#include "src/Menu/game/ActionCodes.h"
#include "src/Menu/game/GameCommands.h"
#include "src/Menu/builders/MenuBuilders.h"
#include "src/Menu/builders/GameSounds.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/MenuAnimations.h"
#include "src/gamelib/ScreenCanvas.h"

#include <algorithm>
#include <string>

namespace {

using screenparts::lit;

constexpr int32_t kItems = 5;
constexpr int32_t kTopLevel = Score::kTopUpgradeLevel;
using namespace widgetid::shop;

constexpr int32_t kHighlightColour = 0xFFC44D;
constexpr int32_t kHighlightAlpha = 80;

// A widget of text in font n of the game's fonts (none: -1).
DRef<GUIWidget> textWidget(const FontSet& fonts, int32_t id, int32_t font, int32_t alignment)
{
    DRef<GUIWidget> w = newRef<GUIWidget>(id);
    w->setText(lit(u""));
    if (font >= 0) {
        w->getText()->setFont(screenparts::widgetFont(fonts, font));
    }
    w->getText()->defaultAlignment = alignment;
    return w;
}

// Empties a text that may have shown a key, so no language change brings the key back.
void clearText(const DRef<GUIWidget>& w)
{
    if (DRef<GUIText> t = w->getText()) {
        t->setTextKey(nullptr);
    }
    w->setText(lit(u""));
}

// A widget showing an animation of the shop's set, sized from it.
DRef<GUIWidget> pictureWidget(int32_t id, const DRef<GUIImageSet>& set, int32_t animation)
{
    DRef<GUIWidget> w = newRef<GUIWidget>(id);
    w->addImageManagerAnimation(GUI_SLOT_BACKGROUND, set, animation, true, 0, 0);
    w->sizeFromBackground = true;
    return w;
}

struct Rect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// A point record of the shop's set, frame 0; zero when the set has none.
Rect pointOf(const DRef<GUIImageSet>& set, int32_t animation, int32_t key)
{
    Rect r;
    set->findPoint(animation, key, 0, r.x, r.y, r.width, r.height);
    return r;
}

Score& scoreOf(ScreenContext& context)
{
    if (!context.flow().board()) {
        throwException<DNullPointerException>("src\\Menu\\screens\\ShopScreen", __LINE__);
    }
    return context.flow().board()->score();
}

int32_t unitPrice(const GameAssets& assets, int32_t item)
{
    return assets.number(lit(u"OBITEL_PRICE") + (item + 1));
}

// The price of the item's next level; 64 bits, so a large unit price cannot wrap.
int64_t nextLevelPrice(const GameAssets& assets, const Score& score, int32_t item)
{
    return int64_t(score.upgrades[item]) * unitPrice(assets, item);
}

DRef<DString> decimal(int64_t value)
{
    const std::string text = std::to_string(value);
    return DString::fromUtf8Bytes(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

// The highlight behind the focused row, one picture for every row.
DRef<DImage> rowHighlight(int32_t width, int32_t height)
{
    DRef<DImage> highlight = DImage::createMutableImage(width, height);
    DRef<DGraphics> g = highlight->getGraphics();
    g->setColor(kHighlightColour);
    g->fillRect(0, 0, width, height);
    return highlight;
}

// One list row of the shop, with the text child that carries its label, on
// a screen of that width.
DRef<GUIWidget> createShopRow(
    const FontSet& fonts, int32_t width, int32_t height, const DRef<DImage>& highlight, int32_t screenWidth)
{
    DRef<GUIWidget> row = textWidget(fonts, -1, FontSet::kMenuHelpFont, 8);
    row->sizeFromBackground = true;
    row->ignoresDrag = true;
    // Drawn in every state, but seen only while the row has the focus.
    DRef<GUIAnimation> plain = row->addImage(GUI_SLOT_BACKGROUND, highlight, 0, 0);
    plain->drawMode = 2;
    plain->alpha = 0;
    DRef<GUIAnimation> focused = row->addImage(GUI_SLOT_BACKGROUND, highlight, GUI_STATE_FOCUSED, GUI_STATE_FOCUSED);
    focused->drawMode = 2;
    focused->alpha = kHighlightAlpha;

    DRef<GUIWidget> label = textWidget(fonts, -1, FontSet::kMenuHelpFont, 8);
    label->ignoresPress = true;
    label->ignoresDrag = true;
    const int32_t margin = screenWidth * 3 / 320;
    label->setBounds(margin, 0, width - 2 * margin, height);
    row->addChild(label);
    return row;
}

// Everything of the shop but its title, background and soft keys: the
// picture, the list, the description and money panels and the message line.
void fillShop(ScreenContext& context, const DRef<GUIWidget>& screen)
{
    const int32_t W = context.displayWidth();
    const int32_t H = context.displayHeight();
    const FontSet& fonts = *context.assets().fonts();
    DRef<ImageManager> images = screenparts::loadImageSet(u"img/obitel", false);
    DRef<GUIImageSet> set = newRef<GUIImageManagerSet>(images);
    const GUIAnimationBoxes b0 = set->boxes(0), b1 = set->boxes(1), b2 = set->boxes(2);
    // The widgets never outlive the game, which disposes them on release.
    ScreenContext* owner = &context;
    auto callback = [owner](bool (*step)(ScreenContext&, const DRef<GUIAction>&)) {
        return [owner, step](const DRef<GUIAction>& a) { return step(*owner, a); };
    };

    DRef<GUIWidget> picture = pictureWidget(kPicture, set, 0);
    picture->setPosition((((W >> 1) - b0.lastWidth) >> 1) + 1, (H - b0.lastHeight) >> 1);

    const Rect listBox = pointOf(set, 0, 0);
    const int32_t rowHeight = listBox.height / kItems;
    const DRef<DImage> highlight = rowHighlight(listBox.width, rowHeight);
    DRef<GUIWidget> list = newRef<GUIWidget>(kList);
    list->setAnchors(GUI_ANCHOR_CENTER | GUI_ANCHOR_MIDDLE);
    list->acceptsDrag = true;
    list->setSize(listBox.width, listBox.height);
    list->bindChainedAction(GUI_EVENT_DRAG, GUI_ACTION_DRAG_SCROLL, 0, nullptr, nullptr);
    list->bindChainedAction(GUI_EVENT_DOWN, GUI_ACTION_FOCUS_NEXT, 0, nullptr, nullptr)->soundId = kMenuMoveSound;
    list->bindChainedAction(GUI_EVENT_UP, GUI_ACTION_FOCUS_PREVIOUS, 0, nullptr, nullptr)->soundId = kMenuMoveSound;
    // Two drag-scroll actions per drag, as in the menus: the list moves four times as far as the pointer.
    list->bindChainedAction(GUI_EVENT_DRAG, GUI_ACTION_DRAG_SCROLL, 0, nullptr, nullptr);
    list->bindChainedAction(GUI_EVENT_DOWN, ACTION_CALLBACK_ONLY, 0, nullptr, callback(&screens::updateShopItemText));
    list->bindChainedAction(GUI_EVENT_UP, ACTION_CALLBACK_ONLY, 0, nullptr, callback(&screens::updateShopItemText));
    list->bindChainedAction(GUI_EVENT_POINTER, GUI_ACTION_SCROLLBAR_TRACK, 0, nullptr, nullptr);
    picture->addChild(list);
    for (int32_t i = 0; i < kItems; ++i) {
        DRef<GUIWidget> row = createShopRow(fonts, listBox.width, rowHeight, highlight, W);
        row->id = kFirstRow + i;
        row->focusOrder = i;
        row->bindChainedAction(
               GUI_EVENT_CLICK, GUI_ACTION_SET_STATE, GUI_STATE_FOCUSED | GUI_STATE_ACTIVATED, nullptr, nullptr)
            ->soundId
            = kMenuSelectSound;
        row->bindChainedAction(
            GUI_EVENT_CLICK, ACTION_CALLBACK_ONLY, 0, nullptr, callback(&screens::updateShopItemText));
        list->addChild(row);
    }
    context.kit().layoutChildren(list, 0, rowHeight);

    const int32_t descriptionX = (W >> 1) + (((W >> 1) - b2.lastWidth) >> 1);
    const int32_t descriptionY = (H - b2.lastHeight) >> 1;
    DRef<GUIWidget> description = pictureWidget(kDescriptionPanel, set, 2);
    description->setPosition(descriptionX, descriptionY);
    DRef<GUIWidget> coin = pictureWidget(kPriceCoin, set, 3);
    coin->layer = 1;
    const Rect coinAt = pointOf(set, 2, 3);
    coin->setPosition(coinAt.x, coinAt.y);
    description->addChild(coin);
    struct Field {
        int32_t id, font, alignment, point;
        const char16_t* key;
    };
    static constexpr Field kFields[] = {
        {kItemName, FontSet::kMenuHelpFont, 10, 1, nullptr},
        {kItemDescription, FontSet::kGameFont, 0, 4, nullptr},
        {kPriceLabel, FontSet::kGameFont, 10, 0, u"PRICE"},
        {kPriceValue, FontSet::kScoreFont, 10, 2, nullptr},
    };
    for (const Field& f : kFields) {
        DRef<GUIWidget> field = textWidget(fonts, f.id, f.font, f.alignment);
        if (f.key) {
            field->getText()->setTextKey(lit(f.key));
        }
        const Rect r = pointOf(set, 2, f.point);
        field->setBounds(r.x, r.y, r.width, r.height);
        description->addChild(field);
    }

    DRef<GUIWidget> money = pictureWidget(kMoneyPanel, set, 1);
    const int32_t moneyX = descriptionX + b2.lastWidth - b1.lastWidth;
    const int32_t moneyY = (descriptionY - b1.lastHeight) >> 1;
    money->setPosition(moneyX, moneyY);
    DRef<GUIWidget> moneyCoin = pictureWidget(-1, set, 3);
    moneyCoin->layer = 1;
    const Rect moneyCoinAt = pointOf(set, 1, 0);
    moneyCoin->setPosition(moneyCoinAt.x, moneyCoinAt.y);
    money->addChild(moneyCoin);
    // The amount stands on the coin's middle line: its box is as high as the coin.
    DRef<GUIWidget> amount = textWidget(fonts, kMoneyAmount, FontSet::kScoreFont, GUI_ANCHOR_LEFT | GUI_ANCHOR_MIDDLE);
    const Rect amountBox = pointOf(set, 1, 1);
    amount->setBounds(amountBox.x, amountBox.y, amountBox.width, amountBox.height);
    money->addChild(amount);

    DRef<GUIWidget> message = textWidget(fonts, kMessage, -1, 10);
    DRef<GUIFont> font = context.engine()->getDefaultFont();
    const int32_t lines = 2 * ((font ? font->getHeight() : 0) + 4);
    // Above the money panel the line would stand on the title: it starts below it.
    message->setBounds(
        3, std::max({3, moneyY - lines, context.kit().titleHeight(kShopTitle)}), moneyX + moneyCoinAt.x - 6, lines);

    screen->setAction(GUI_EVENT_UP, nullptr);
    screen->setAction(GUI_EVENT_DOWN, nullptr);
    screen->horizontalScrolling = false;
    screen->verticalScrolling = false;
    for (const DRef<GUIWidget>& child : {picture, money, description, message}) {
        screen->addChild(child);
    }
    list->focusFirstChild();

    screen->bindChainedAction(GUI_EVENT_FIRE, ACTION_CALLBACK_ONLY, 0, nullptr, callback(&screens::onShopBuy));
    screen->bindChainedAction(GUI_EVENT_SHOW, ACTION_CALLBACK_ONLY, 0, nullptr, callback(&screens::shopRowText));
}

}  // namespace

DRef<GUIWidget> screens::createShop(ScreenContext& context)
{
    DRef<GUIWidget> screen = context.kit().createModalScreen(
        u"BUY", u"CLOSE", nullptr, GameLib::needImage(lit(u"img/back4"), false), kShopTitle, false);
    // CLOSE goes back to the map, also from a shop short of its pictures.
    screen->bindChainedAction(GUI_EVENT_SOFT_RIGHT, GUI_ACTION_POP_SCREEN, 0, nullptr, nullptr);
    screen->bindChainedAction(GUI_EVENT_SOFT_RIGHT, ACTION_MAP, 0, nullptr, nullptr);
    // A shop short of its pictures still opens with what was built.
    try {
        fillShop(context, screen);
    } catch (DExceptionBase& e) {
        if (!e.is(DExceptionBase::ORDINARY)) {
            throw;
        }
        // What the data lacks is named once; a damaged set has ended the run with its own line.
        if (!e.getMessage().empty() && !runFailureReported()) {
            GameLib::nameOnce(std::u16string(e.getMessage()) + u"; the shop opens without its wares");
        }
    }
    return screen;
}

bool screens::shopRowText(ScreenContext& context, const DRef<GUIAction>&)
{
    const DRef<GUIWidget>& shop = context.screens().held(ScreenId::kShop);
    if (!shop) {
        return false;
    }
    const Score& score = scoreOf(context);
    for (int32_t i = 0; i < kItems; ++i) {
        DRef<GUIWidget> row = shop->findChild(kFirstRow + i, true);
        if (!row || !row->childAt(0, 0)) {
            continue;
        }
        DRef<DString> name = GUIText::escape(context.assets().text(lit(u"MENU_OBITEL") + i));
        row->childAt(0, 0)->setText(lit(u"<ALIGN ALIGN=LEFT>") + name + u"<ALIGN ALIGN=RIGHT>" + score.upgrades[i]);
    }
    if (DRef<GUIWidget> amount = shop->findChild(kMoneyAmount, true)) {
        amount->setText(DInteger::toString(score.money));
    }
    screens::updateShopItemText(context, nullptr);
    return false;
}

bool screens::updateShopItemText(ScreenContext& context, const DRef<GUIAction>&)
{
    DRef<GUIModalScreen> screen = dynamicRefCast<GUIModalScreen>(context.screens().held(ScreenId::kShop));
    DRef<GUIWidget> list = screen ? screen->findChild(kList, true) : nullptr;
    DRef<GUIWidget> row = list ? list->getTargetWidget() : nullptr;
    if (!row || row->id < kFirstRow || row->id >= kFirstRow + kItems) {
        return false;
    }
    const int32_t item = row->id - kFirstRow;
    const Score& score = scoreOf(context);
    const int32_t level = score.upgrades[item];
    const int32_t price = unitPrice(context.assets(), item);
    auto field = [&](int32_t id) {
        DRef<GUIWidget> w = screen->findChild(id, true);
        if (!w) {
            throwException<DNullPointerException>("src\\Menu\\screens\\ShopScreen", __LINE__);
        }
        return w;
    };
    field(kItemName)->setTextKey(lit(u"MENU_OBITEL") + item);
    const bool top = level >= kTopLevel;
    if (top) {
        clearText(field(kPriceValue));
        field(kItemDescription)->setTextKey(lit(u"MENU_OBITEL_DESCR5"));
    } else {
        field(kPriceValue)->setText(decimal(int64_t(level) * price));
        field(kItemDescription)->setTextKey(lit(u"MENU_OBITEL_DESCR") + item + u"_" + (level - 1));
    }
    field(kPriceLabel)->setState(GUI_STATE_VISIBLE, !top);
    field(kPriceCoin)->setState(GUI_STATE_VISIBLE, !top);
    screen->getFirstPartWidget()->setState(GUI_STATE_VISIBLE, !top);
    clearText(field(kMessage));
    return false;
}

bool screens::onShopBuy(ScreenContext& context, const DRef<GUIAction>&)
{
    const DRef<GUIWidget>& shop = context.screens().held(ScreenId::kShop);
    DRef<GUIWidget> list = shop ? shop->findChild(kList, true) : nullptr;
    DRef<GUIWidget> row = list ? list->getTargetWidget() : nullptr;
    if (!row || row->id < kFirstRow || row->id >= kFirstRow + kItems) {
        return false;
    }
    const int32_t item = row->id - kFirstRow;
    Score& score = scoreOf(context);
    const DRef<SoundManager>& sounds = context.sounds();
    if (score.upgrades[item] >= kTopLevel) {
        sounds->playSound(kBuyErrorSound, 0);
        return true;
    }
    const int64_t price = nextLevelPrice(context.assets(), score, item);
    if (score.money < price) {
        sounds->playSound(kBuyErrorSound, 0);
        if (DRef<GUIWidget> message = shop->findChild(kMessage, true)) {
            message->setTextKey(lit(u"MENU_OBITEL_NOMONEY"));
        }
        return true;
    }
    ++score.upgrades[item];
    score.money = int32_t(score.money - price);
    score.applyUpgrades();
    sounds->playSound(kBuySound, 0);
    // Kept at once, so a purchase outlives leaving the game before the next save.
    context.flow().board()->saveMoney();
    screens::shopRowText(context, nullptr);
    return false;
}

void screens::bindShopKey(ScreenContext& context, const DRef<GUIWidget>& bar, bool shown)
{
    const DRef<GUIWidget>& shop = context.screens().ensure(ScreenId::kShop);
    if (!shown) {
        bar->bindChainedAction(GUI_EVENT_SOFT_RIGHT, GUI_ACTION_PUSH_SCREEN, 0, shop, nullptr);
        return;
    }
    bar->bindAction(GUI_EVENT_SOFT_RIGHT, GUI_ACTION_PUSH_SCREEN, 0, shop, nullptr);
    bar->bindChainedAction(GUI_EVENT_SOFT_RIGHT, ACTION_LEAVE_MAP, 0, nullptr, nullptr);
}

void screens::offerShop(ScreenContext& context)
{
    if (context.flow().lastResult() == kResultFailed || !context.flow().board()) {
        return;
    }
    const Score& score = context.flow().board()->score();
    for (int32_t i = 0; i < kItems; ++i) {
        if (score.money >= nextLevelPrice(context.assets(), score, i)) {
            context.pushScreen(context.screens().ensure(ScreenId::kShop));
            return;
        }
    }
}

// ------------------------------------------------------------------ commands

namespace {

void openMap(ScreenContext& context, const DRef<GUIAction>&, int32_t)
{
    context.states().enter(ScreenStates::kMap);
}

}  // namespace

std::span<const CommandRow> commands::shop()
{
    static constexpr CommandRow rows[] = {
        {ACTION_MAP, 1, openMap},
    };
    return rows;
}
