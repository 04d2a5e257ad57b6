#include "projects/guilib/GUIWidget.h"

#include "tests/projects/guilib/GuiFixture.h"

namespace {

class ScrollTest : public GuiTest {
protected:
    // A panel with a client area 100 x clientH holding one row of the given height.
    DRef<GUIWidget> panel(int32_t clientH, int32_t contentH)
    {
        DRef<GUIWidget> p = widget(1, 0, 0, 100, clientH);
        p->addChild(widget(2, 0, 0, 100, contentH));
        p->measureContent();
        return p;
    }
};

TEST_F(ScrollTest, EmptyWidgetClampsEverythingToZero)
{
    DRef<GUIWidget> w = widget(1, 0, 0, 50, 50);
    EXPECT_EQ(w->clampScrollY(40), 0);
    EXPECT_EQ(w->clampScrollX(-40), 0);
    EXPECT_EQ(w->getContentExtent().width, 0);
}

TEST_F(ScrollTest, TargetBeyondTheRangeIsReachedAndPulledBack)
{
    DRef<GUIWidget> p = panel(100, 300);
    p->scrollTargetY = 500;
    p->smoothScrollStep();
    EXPECT_EQ(p->scrollY, 200);
    p->smoothScrollStep();
    EXPECT_EQ(p->scrollY, 200);
    EXPECT_EQ(p->scrollTargetY, 200);
}

TEST_F(ScrollTest, SmoothStepCoversAnEighthOfTheDistance)
{
    DRef<GUIWidget> p = panel(200, 1000);
    p->scrollTargetY = 80;
    std::vector<int32_t> offsets;
    for (int i = 0; i < 60 && p->scrollY != 80; ++i) {
        p->smoothScrollStep();
        offsets.push_back(p->scrollY);
    }
    ASSERT_GE(offsets.size(), 4u);
    EXPECT_EQ(std::vector<int32_t>(offsets.begin(), offsets.begin() + 4), std::vector<int32_t>({10, 18, 25, 31}));
    EXPECT_EQ(offsets.back(), 80);
    // A distance of three quarters of the client height or more is jumped.
    p->scrollTargetY = 240;
    p->smoothScrollStep();
    EXPECT_EQ(p->scrollY, 240);
    // An axis whose scrolling is off stays.
    p->verticalScrolling = false;
    p->scrollTargetY = 0;
    p->smoothScrollStep();
    EXPECT_EQ(p->scrollY, 240);
}

TEST_F(ScrollTest, StepOperations)
{
    struct Case {
        const char* name;
        int32_t offset, target;
        int32_t (GUIWidget::*op)(int32_t);
        int32_t step, expect;
    } cases[] = {
        {"up with a downward scroll under way", 100, 250, &GUIWidget::scrollUp, 60, 70},
        {"up at rest", 100, 100, &GUIWidget::scrollUp, 60, 40},
        {"down with an upward scroll under way", 200, 50, &GUIWidget::scrollDown, 60, 230},
        {"down by the default step", 100, 100, &GUIWidget::scrollDown, 0, 140},
        {"down by a negative step", 100, 100, &GUIWidget::scrollDown, -5, 140},
        {"left toward a larger target", 100, 150, &GUIWidget::scrollLeft, 10, 140},
        {"left toward a smaller target", 100, 50, &GUIWidget::scrollLeft, 10, 90},
        {"right from a smaller target", 100, 50, &GUIWidget::scrollRight, 10, 60},
        {"right clamped", 100, 100, &GUIWidget::scrollRight, 900, 400},
    };
    for (const Case& c : cases) {
        DRef<GUIWidget> p = widget(1, 0, 0, 100, 100);
        p->addChild(widget(2, 0, 0, 500, 500));
        p->measureContent();
        bool vertical = c.op == &GUIWidget::scrollUp || c.op == &GUIWidget::scrollDown;
        (vertical ? p->scrollY : p->scrollX) = c.offset;
        (vertical ? p->scrollTargetY : p->scrollTargetX) = c.target;
        EXPECT_EQ((p.get()->*c.op)(c.step), c.expect) << c.name;
    }
}

TEST_F(ScrollTest, InsetsAndEdges)
{
    DRef<GUIWidget> p = panel(100, 300);
    p->insetTop = 8;
    p->measureContent();
    EXPECT_EQ(p->clampScrollY(-50), -8);
    p->scrollToBottom();
    EXPECT_EQ(p->scrollTargetY, 208 - 8);
    p->scrollToTop();
    EXPECT_EQ(p->scrollTargetY, -8);
    EXPECT_EQ(p->scrollBy(0, 30), 22);
}

TEST_F(ScrollTest, FocusingAHiddenRowCentresIt)
{
    DRef<GUIWidget> p = widget(1, 0, 0, 100, 100);
    std::vector<DRef<GUIWidget>> rows;
    for (int32_t i = 0; i < 10; ++i) {
        rows.push_back(p->addChild(widget(10 + i, 0, i * 30, 100, 30)));
    }
    p->measureContent();
    rows[1]->setFocused(true);
    EXPECT_EQ(p->scrollTargetY, 0);  // fully inside: no scrolling
    rows[4]->setFocused(true);  // 120..150: below the client area
    EXPECT_EQ(p->scrollTargetY, 120 + 15 - 50);
    // A child of another widget is ignored.
    DRef<GUIWidget> stranger = widget(99, 0, 900, 10, 10);
    p->ensureVisible(stranger);
    EXPECT_EQ(p->scrollTargetY, 85);
}

TEST_F(ScrollTest, WithARowHeightTheScrollRestsOnWholeRows)
{
    // Ten rows 30 high between insets of 15: a client 150 high shows four
    // whole rows at the places -15, 15, 45 ... 165.
    DRef<GUIWidget> p = widget(1, 0, 0, 100, 150);
    std::vector<DRef<GUIWidget>> rows;
    for (int32_t i = 0; i < 10; ++i) {
        rows.push_back(p->addChild(widget(10 + i, 0, i * 30, 100, 30)));
    }
    p->insetTop = p->insetBottom = 15;
    p->scrollRowHeight = 30;
    p->measureContent();
    const auto rest = [&] {
        for (int i = 0; i < 200 && !(p->scrollY == p->scrollTargetY && p->restingScrollY(p->scrollY) == p->scrollY);
             ++i) {
            p->smoothScrollStep();
        }
        return p->scrollY;
    };
    struct Case {
        int32_t target, rest;
    } cases[] = {{-100, -15}, {-1, -15}, {0, 15}, {44, 45}, {100, 105}, {164, 165}, {500, 165}};
    for (const Case& c : cases) {
        p->scrollTargetY = c.target;
        EXPECT_EQ(c.rest, rest()) << c.target;
    }
    // A focused row that is not whole goes to the nearest row place at
    // once: centred (a target of 120) it would stand half in the inset.
    p->scrollTargetY = -15;
    rest();
    rows[6]->setFocused(true);
    EXPECT_EQ(135, p->scrollTargetY);
    // An end that is not a whole number of rows away is still reached.
    p->setSize(100, 140);
    p->measureContent();
    p->scrollTargetY = 500;
    EXPECT_EQ(175, rest());
    // Without a row height the target is only clamped.
    p->scrollRowHeight = 0;
    p->scrollTargetY = 44;
    EXPECT_EQ(44, rest());
}

}  // namespace
