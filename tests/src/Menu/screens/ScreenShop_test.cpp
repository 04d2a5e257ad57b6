// The shop over the default data: buying, its errors, the top level, and
// when the story mode offers it by itself.
#include "src/Menu/game/WidgetIds.h"
#include "src/Menu/game/GameFixture.h"

#include "basalt/src/common/lang/DInteger.h"
#include "basalt/src/common/microedition/media2/DManager.h"
#include "basalt/src/soundlib/SoundLib.h"
#include "projects/guilib/GUIModalScreen.h"
#include "src/Menu/game/ActionCodes.h"
#include "src/Menu/screens/ShopScreen.h"
#include "src/Menu/builders/GameSounds.h"

#include <algorithm>
#include <string>

namespace gametest {
namespace {

using namespace widgetid::shop;

class ShopTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        start();
        sounds()->enabled = true;
        StateProbe::setMode(context().flow(), kModeProgress);
        context().flow().startMode();
        drain();
        // The sound output stands still: a buy sound is a fraction of a second
        // long, and played out it would end before a busy machine got round
        // to checking that it plays. The device is the process's, so it goes
        // on again after the test.
        device_ = DManager::device();
        ASSERT_NE(nullptr, device_) << "the map's music opens the sound output";
        sndPauseDevice(device_);
    }
    void TearDown() override
    {
        if (device_) {
            sndResumeDevice(device_);
        }
        GameTest::TearDown();
    }

    // A key given once the widgets take keys again (they wait 200 ms after
    // being made and after each key).
    void press(int32_t code)
    {
        for (int32_t i = 0; i < 6; ++i) {
            frame();
        }
        tap(code);
    }
    Score& score() { return context().flow().board()->score(); }
    void openShop()
    {
        if (!context().screens().held(ScreenId::kShop)) {
            context().screens().rebuild(ScreenId::kShop);
        }
        context().pushScreen(context().screens().held(ScreenId::kShop));
        frame();
    }
    DRef<GUIWidget> widget(int32_t id) { return context().screens().held(ScreenId::kShop)->findChild(id, true); }
    std::u16string text(int32_t id)
    {
        DRef<GUIText> t = widget(id)->getText();
        return t && t->source ? std::u16string(t->source->view()) : u"";
    }
    std::u16string key(int32_t id)
    {
        DRef<GUIText> t = widget(id)->getText();
        return t && t->key ? std::u16string(t->key->view()) : u"";
    }
    std::u16string rowText(int32_t item)
    {
        return std::u16string(widget(kFirstRow + item)->childAt(0, 0)->getText()->source->view());
    }
    DRef<GUIWidget> buyKey()
    {
        return dynamicRefCast<GUIModalScreen>(context().screens().held(ScreenId::kShop))->getFirstPartWidget();
    }
    int32_t unitPrice(int32_t item)
    {
        return DInteger::parseInt(texts()->getString(str(u"OBITEL_PRICE") + (item + 1)));
    }
    void select(int32_t item)
    {
        while (widget(kList)->getTargetWidget()->id != kFirstRow + item) {
            press(kDown);
        }
    }
    bool playing(int32_t sound) { return sounds()->isPlaying(sound); }
    // The stylus pressed on the widget's centre, dragged up by one pixel a
    // frame for the distance, lifted, and the scrolling let settle.
    void dragUp(const DRef<GUIWidget>& w, int32_t distance)
    {
        int32_t x = w->bounds.width / 2, y = w->bounds.height / 2;
        w->toScreen(x, y);
        canvas().pointerPressed(x, y);
        frame();
        for (int32_t i = 1; i <= distance; ++i) {
            canvas().pointerDragged(x, y - i);
            frame();
        }
        canvas().pointerReleased(x, y - distance);
        for (int32_t i = 0; i < 20; ++i) {
            frame();
        }
    }

private:
    SoundDevice* device_ = nullptr;
};

TEST_F(ShopTest, WithoutMoneyBuyPlaysTheErrorSoundAndSaysSoUntilTheNextRow)
{
    openShop();
    EXPECT_EQ(top(), context().screens().held(ScreenId::kShop));
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(rowText(i).ends_with(u">1")) << i;
    }
    EXPECT_EQ(u"0", text(kMoneyAmount));
    press(kSoftLeft);
    EXPECT_TRUE(playing(kBuyErrorSound));
    EXPECT_EQ(u"MENU_OBITEL_NOMONEY", key(kMessage));
    EXPECT_EQ(1, score().upgrades[0]);
    press(kDown);
    EXPECT_EQ(u"", text(kMessage));
    EXPECT_EQ(u"MENU_OBITEL1", key(kItemName));
    EXPECT_EQ(u"MENU_OBITEL_DESCR1_0", key(kItemDescription));
}

TEST_F(ShopTest, ExactMoneyBuysAndTheTextsFollowAtOnceOneLessDoesNot)
{
    struct Case {
        int32_t item, level, moneyShort;
    };
    for (const Case c : {Case {0, 1, 0}, Case {2, 3, 0}, Case {4, 5, 0}, Case {1, 2, 1}}) {
        SCOPED_TRACE(c.item * 10 + c.level);
        const int32_t price = c.level * unitPrice(c.item);
        score().upgrades[c.item] = c.level;
        score().money = price - c.moneyShort;
        sounds()->stop(-1, false);
        openShop();
        select(c.item);
        EXPECT_EQ(DInteger::toString(price)->view(), text(kPriceValue));
        press(kFire);
        if (c.moneyShort) {
            EXPECT_EQ(c.level, score().upgrades[c.item]);
            EXPECT_EQ(price - c.moneyShort, score().money);
            EXPECT_TRUE(playing(kBuyErrorSound));
        } else {
            EXPECT_EQ(c.level + 1, score().upgrades[c.item]);
            EXPECT_EQ(0, score().money);
            EXPECT_TRUE(playing(kBuySound));
            EXPECT_TRUE(rowText(c.item).ends_with(u">" + std::u16string(1, char16_t(u'0' + c.level + 1))));
            EXPECT_EQ(u"0", text(kMoneyAmount));
        }
        context().popScreen();
    }
    // The purchase is in the player's money record at once.
    score().upgrades[0] = 1;
    score().money = 0;
    ASSERT_EQ(Score::MoneyRecord::kRead, score().loadMoney());
    EXPECT_EQ(2, score().upgrades[0]);
    EXPECT_EQ(4, score().upgrades[2]);
}

TEST_F(ShopTest, ADragMovesTheListFourTimesAsFarAsThePointer)
{
    openShop();
    DRef<GUIWidget> list = widget(kList);
    // Its five rows fit: a drag leaves it as it is.
    dragUp(list, 10);
    EXPECT_EQ(0, list->scrollY);
    // Shorter than its rows, it follows each drag four times as far.
    list->setClientRect(0, 0, list->bounds.width, 40, false);
    ASSERT_GE(list->getContentExtent().height - 40, 60);
    dragUp(list, 5);
    EXPECT_EQ(20, list->scrollY);
    dragUp(list, 10);
    EXPECT_EQ(60, list->scrollY);
}

TEST_F(ShopTest, TheTopLevelHidesThePriceAndBuyAndBuysNothing)
{
    score().upgrades[3] = 6;
    score().money = 100000;
    openShop();
    select(3);
    EXPECT_EQ(u"", text(kPriceValue));
    EXPECT_EQ(u"MENU_OBITEL_DESCR5", key(kItemDescription));
    for (int32_t id : {kPriceLabel, kPriceCoin}) {
        EXPECT_FALSE(widget(id)->hasState(GUI_STATE_VISIBLE)) << id;
    }
    EXPECT_FALSE(buyKey()->hasState(GUI_STATE_VISIBLE));
    press(kFire);
    EXPECT_TRUE(playing(kBuyErrorSound));
    EXPECT_EQ(u"", text(kMessage));
    EXPECT_EQ(6, score().upgrades[3]);
    EXPECT_EQ(100000, score().money);
    // Another row shows them again.
    press(kUp);
    EXPECT_TRUE(widget(kPriceLabel)->hasState(GUI_STATE_VISIBLE));
    EXPECT_TRUE(buyKey()->hasState(GUI_STATE_VISIBLE));
}

TEST_F(ShopTest, TheMapBarsShopKeyShowsTheKeptShopAndLeavesTheMap)
{
    // On to the map after a win that leaves too little money for the shop to offer itself.
    StateProbe::setLevel(context().flow(), 0);
    score().money = 0;
    StateProbe::setLastResult(context().flow(), 2);
    context().postAction(ACTION_LEVEL_DONE);
    frame();
    ASSERT_EQ(ScreenStates::kMap, context().states().current());
    ASSERT_EQ(top(), context().screens().held(ScreenId::kMapBar));
    press(kSoftRight);
    const DRef<GUIWidget> shop = top();
    EXPECT_EQ(shop, context().screens().held(ScreenId::kShop));
    EXPECT_NE(ScreenStates::kMap, context().states().current());
    // CLOSE goes back to the map, whose SHOP shows the same shop again.
    press(kSoftRight);
    EXPECT_EQ(ScreenStates::kMap, context().states().current());
    EXPECT_EQ(top(), context().screens().held(ScreenId::kMapBar));
    press(kSoftRight);
    EXPECT_EQ(shop, top());
}

TEST_F(ShopTest, OfferedWhenTheStoryReturnsToTheMapAfterAWinThatLeavesMoney)
{
    struct Case {
        const char* name;
        int32_t result, money, allAtTop;
        bool offered;
    };
    int32_t cheapest = unitPrice(0);
    for (int32_t item = 1; item < 5; ++item) {
        cheapest = std::min(cheapest, unitPrice(item));
    }
    const Case cases[] = {
        {"win with money", kResultCompleted, cheapest, 0, true},
        {"win without", kResultCompleted, cheapest - 1, 0, false},
        // The offer does not look at the top level.
        {"win, all bought", kResultCompleted, 6 * 100, 1, true},
        {"loss with money", kResultFailed, 100000, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateProbe::setLevel(context().flow(), 0);
        for (int32_t& level : score().upgrades) {
            level = c.allAtTop ? 6 : 1;
        }
        score().money = c.money;
        StateProbe::setLastResult(context().flow(), c.result);
        // The level's end through the dispatcher: on to the map after a win,
        // through the restart question after a loss.
        context().postAction(ACTION_LEVEL_DONE);
        frame();
        if (c.result == kResultFailed) {
            context().postAction(ACTION_RESTART_LEVEL);
            frame();
        }
        EXPECT_EQ(ScreenStates::kMap, context().states().current());
        EXPECT_EQ(
            c.offered, top() == context().screens().held(ScreenId::kShop) && context().screens().held(ScreenId::kShop));
        // CLOSE goes back to the map bar.
        if (c.offered) {
            press(kSoftRight);
            EXPECT_EQ(top(), context().screens().held(ScreenId::kMapBar));
        }
    }
}

}  // namespace
}  // namespace gametest
