// Screens keep their texts and arrows clear of the title at the top and of
// the soft-key bar at the bottom, at every screen size the data serves: the
// level start and end-of-game texts, the main menu's panel with its arrows,
// and the shop's message line and money panel.
#include "src/Menu/game/WidgetIds.h"
#include "src/Menu/screens/ScreenQueue.h"

#include "projects/guilib/GUIModalScreen.h"
#include "src/Menu/game/ActionCodes.h"
#include "src/Menu/builders/MenuBuilders.h"
#include "src/Menu/screens/LevelScreens.h"
#include "src/Menu/screens/MenuScreens.h"
#include "src/Menu/screens/ShopScreen.h"
#include "src/gamelib/MenuAnimations.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

using namespace gametest;

struct Box {
    int32_t x, y, width, height;
    int32_t bottom() const { return y + height; }
    bool meets(const Box& o) const { return x < o.x + o.width && o.x < x + width && y < o.bottom() && o.y < bottom(); }
};

Box onScreen(GUIWidget* w)
{
    const GUIRect size = w->getBounds();
    Box b {0, 0, size.width, size.height};
    w->toScreen(b.x, b.y);
    return b;
}

// The screen's title: the picture-only child at its top-left corner.
GUIWidget* titleOf(const DRef<GUIWidget>& screen)
{
    for (int32_t i = 0; i < screen->layers[0]->size(); ++i) {
        GUIWidget* c = screen->childAt(0, i);
        if (c->sizeFromBackground && c->ignoresPress && !c->text && c->bounds.x == 0 && c->bounds.y == 0) {
            return c;
        }
    }
    return nullptr;
}

class ScreenLayoutTest : public ScreenTest, public ::testing::WithParamInterface<std::pair<int32_t, int32_t>> {
protected:
    ScreenLayoutTest()
    {
        screenWidth = GetParam().first;
        screenHeight = GetParam().second;
    }
    void SetUp() override
    {
        ScreenTest::SetUp();
        // A frame hands the widgets the screen's size.
        frame();
    }

    // The screen on top, updated and painted as the player sees it.
    DRef<GUIWidget> shown(const DRef<GUIWidget>& screen)
    {
        GUIEngine::getInstance()->pushScreen(screen);
        frame();
        dropQueuedActions();
        return screen;
    }
    // The title's box and the top of the soft-key bar of a shown screen.
    void bars(const DRef<GUIWidget>& screen, Box& title, int32_t& softKeys)
    {
        GUIWidget* t = titleOf(screen);
        ASSERT_TRUE(t);
        title = onScreen(t);
        EXPECT_GT(title.height, 0);
        softKeys = screenHeight - context().kit().menuAnimationHeight(kLeftSoftKey);
    }
    void expectBetweenBars(const DRef<GUIWidget>& screen, GUIWidget* w, const std::string& what)
    {
        Box title {};
        int32_t softKeys = 0;
        bars(screen, title, softKeys);
        ASSERT_TRUE(w) << what;
        const Box b = onScreen(w);
        EXPECT_GE(b.y, title.bottom()) << what << " starts under the title";
        EXPECT_LE(b.bottom(), softKeys) << what << " runs under the soft keys";
    }
    // Frames until the panel's scrolling has come to rest.
    void rest(const DRef<GUIWidget>& panel)
    {
        int still = 0;
        for (int i = 0; i < 200 && still < 2; ++i) {
            const int32_t before = panel->scrollY;
            frame();
            still = panel->scrollY == before && panel->scrollY == panel->scrollTargetY ? still + 1 : 0;
        }
        EXPECT_EQ(2, still) << "the scroll comes to rest";
    }
    // Every row of a list at rest stands wholly between the paddings at
    // its edges, where its arrows stand (the rows in them are not drawn), or
    // wholly outside; none of those between meets an arrow.
    void expectWholeRows(const DRef<GUIWidget>& panel, const std::string& when, bool focusShown)
    {
        const GUIRect va = panel->visibleArea();
        Box area {va.x, va.y, va.width, va.height};
        panel->toScreen(area.x, area.y);
        int32_t between = 0;
        for (int32_t i = 0; i < panel->layers[0]->size(); ++i) {
            GUIWidget* row = panel->childAt(0, i);
            if (!row->hasState(GUI_STATE_VISIBLE)) {
                continue;
            }
            const Box b = onScreen(row);
            const bool inside = b.y >= area.y && b.bottom() <= area.bottom();
            EXPECT_TRUE(inside || b.bottom() <= area.y || b.y >= area.bottom())
                << when << ": row " << i << " at " << b.y << ".." << b.bottom() << ", whole rows between " << area.y
                << " and " << area.bottom();
            for (int32_t j = 0; inside && j < panel->layers[1]->size(); ++j) {
                EXPECT_FALSE(onScreen(panel->childAt(1, j)).meets(b)) << when << ": row " << i << " under arrow " << j;
            }
            between += inside;
            if (focusShown && row->hasState(GUI_STATE_FOCUSED)) {
                EXPECT_TRUE(inside) << when << ": the focused row " << i << " is not whole";
            }
        }
        EXPECT_GE(between, 2) << when;
    }
};

TEST_P(ScreenLayoutTest, LevelStartAndEndOfGameTextsLieBetweenTheBars)
{
    DRef<GUIWidget> start = shown(screens::createStartScreen(context()));
    expectBetweenBars(start, start->findChild(widgetid::level::kScreenText, false).get(), "the goal text");
    DRef<GUIWidget> end = shown(screens::createEndGameScreen(context()));
    expectBetweenBars(end, end->findChild(widgetid::level::kScreenText, false).get(), "the end-of-game text");
}

TEST_P(ScreenLayoutTest, MainMenuPanelAndItsArrowsClearTheBarsAndHoldWholeRows)
{
    for (int32_t inGame : {0, 1}) {
        SCOPED_TRACE(inGame);
        DRef<GUIWidget> menu = shown(screens::createMainMenu(context(), inGame));
        DRef<GUIWidget> panel = menu->findChild(widgetid::kMenuPanel, false);
        expectBetweenBars(menu, panel.get(), "the menu panel");
        Box title {};
        int32_t softKeys = 0;
        bars(menu, title, softKeys);
        for (int32_t i = 0; i < panel->layers[1]->size(); ++i) {
            const Box arrow = onScreen(panel->childAt(1, i));
            EXPECT_FALSE(arrow.meets(title)) << "arrow " << i << " stands on the title";
            EXPECT_LE(arrow.bottom(), softKeys) << "arrow " << i << " stands on the soft keys";
        }
        // Half a row of padding above and below, where the arrows stand,
        // and whole rows between.
        const int32_t row = context().kit().menuAnimationHeight(kMenuRow);
        EXPECT_EQ(0, (panel->bounds.height - 2 * (row / 2)) % row) << panel->bounds.height;
        EXPECT_GT(panel->bounds.height, 4 * row);
    }
}

TEST_P(ScreenLayoutTest, AScrolledMenuRestsWithWholeRowsBetweenItsArrows)
{
    DRef<GUIWidget> menu = shown(screens::createMainMenu(context(), 1));
    DRef<GUIWidget> panel = menu->findChild(widgetid::kMenuPanel, false);
    const int32_t rows = panel->layers[0]->size();
    ASSERT_GT(panel->getContentExtent().height, panel->client.height) << "the in-game menu scrolls";
    // Every row focused in turn, down and back up, as the keys do.
    for (int32_t i = 0; i < 2 * rows; ++i) {
        if (i < rows) {
            panel->focusNextChild();
        } else {
            panel->focusPreviousChild();
        }
        rest(panel);
        expectWholeRows(panel, "focus step " + std::to_string(i), true);
    }
    // Dragged or paged by any distance, and past either end.
    const int32_t row = context().kit().menuAnimationHeight(kMenuRow);
    for (int32_t by : {7, row / 2, row / 2 + 1, -3, 3 * row + 5, screenHeight / 4, -row / 2 - 1, 1000, -1000}) {
        panel->scrollBy(0, by);
        rest(panel);
        expectWholeRows(panel, "scrolled by " + std::to_string(by), false);
    }
}

TEST_P(ScreenLayoutTest, ShopMessageAndMoneyClearTheTitle)
{
    DRef<GUIWidget> shop = shown(context().screens().ensure(ScreenId::kShop));
    Box title {};
    int32_t softKeys = 0;
    bars(shop, title, softKeys);
    const Box message = onScreen(shop->findChild(widgetid::shop::kMessage, false).get());
    EXPECT_GE(message.y, title.bottom()) << "the message line starts on the title";
    EXPECT_FALSE(onScreen(shop->findChild(widgetid::shop::kMoneyPanel, false).get()).meets(title))
        << "the money panel stands on the title";
    for (int32_t id : {widgetid::shop::kPicture, widgetid::shop::kDescriptionPanel}) {
        EXPECT_GE(onScreen(shop->findChild(id, false).get()).y, message.y) << id;
        EXPECT_LE(onScreen(shop->findChild(id, false).get()).bottom(), softKeys) << id;
    }
}

TEST_P(ScreenLayoutTest, ShopMoneyStandsOnItsCoinsMiddleLine)
{
    DRef<GUIWidget> shop = context().screens().ensure(ScreenId::kShop);
    shown(shop);
    shop->findChild(widgetid::shop::kMoneyAmount, true)->setText(DString::fromLiteral(u"999"));
    frame();
    DRef<GUIWidget> panel = shop->findChild(widgetid::shop::kMoneyPanel, false);
    // The panel's decoration is its coin; the amount is drawn in the score
    // font's yellow, as the screen's 16-bit pixels hold it.
    constexpr int32_t kScoreYellow = 0xFFFF33, k565 = 0xF8FCF8;
    const Box coin = onScreen(panel->childAt(1, 0));
    const Box box = onScreen(panel.get());
    DRef<DintArray> pixels = newRef<DintArray>(box.width * box.height);
    surface->getRGB(pixels, 0, box.width, box.x, box.y, box.width, box.height);
    int32_t top = box.height, bottom = -1;
    for (int32_t y = 0; y < box.height; ++y) {
        for (int32_t x = 0; x < box.width; ++x) {
            if ((pixels->data()[y * box.width + x] & k565) == (kScoreYellow & k565)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GE(bottom, top) << "the amount is drawn";
    // Twice the middle lines, in whole pixels: the digits' ink and the coin's.
    const int32_t inkMiddle = 2 * box.y + top + bottom + 1;
    const int32_t coinMiddle = 2 * coin.y + coin.height;
    EXPECT_LE(std::abs(inkMiddle - coinMiddle), 2)
        << "digits " << box.y + top << ".." << box.y + bottom << ", coin " << coin.y << ".." << coin.bottom();
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenLayoutTest,
    ::testing::Values(std::make_pair(176, 208), std::make_pair(240, 320), std::make_pair(480, 640)),
    [](const ::testing::TestParamInfo<std::pair<int32_t, int32_t>>& size) {
        return std::to_string(size.param.first) + "x" + std::to_string(size.param.second);
    });

}  // namespace
