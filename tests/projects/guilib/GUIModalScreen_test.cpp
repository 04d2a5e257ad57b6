#include "projects/guilib/GUIModalScreen.h"

#include "tests/projects/guilib/GuiFixture.h"
#include "tests/support/Raises.h"

namespace {

class ModalTest : public GuiTest {
protected:
    DRef<FakeImageSet> images = newRef<FakeImageSet>();

    // Animation index of a box w x h in the fake image set.
    int32_t box(int32_t w, int32_t h)
    {
        FakeImageSet::Anim a;
        a.width = w;
        a.height = h;
        images->anims.push_back(a);
        return int32_t(images->anims.size()) - 1;
    }
    void background(const DRef<GUIWidget>& w, int32_t width, int32_t height)
    {
        w->addImageManagerAnimation(GUI_SLOT_BACKGROUND, images, box(width, height), false, 0, 0);
    }
    static GUIRect onScreen(const DRef<GUIWidget>& w)
    {
        GUIRect b = w->getBounds();
        return w->rectToScreen({0, 0, b.width, b.height});
    }
};

struct ScreenSize {
    int32_t width, height;
};

class MessageBoxGeometry : public ModalTest, public ::testing::WithParamInterface<ScreenSize> {};

TEST_P(MessageBoxGeometry, PartsSitWhereTheirAnchorsPutThem)
{
    const ScreenSize s = GetParam();
    engine()->setScreenSize(s.width, s.height);
    DRef<GUIMessageBox> box = newRef<GUIMessageBox>(511);
    DRef<GUIWidget> left = box->getFirstPartWidget(), right = box->getSecondPartWidget();
    background(left, 40, 20);
    background(right, 30, 18);
    DRef<GUIWidget> area = box->getThirdPartWidget();
    auto bar = dynamicRefCast<GUIVScrollBar>(box->getFourthPartWidget());
    ASSERT_TRUE(bar);
    background(bar->getFirstPartWidget(), 12, 12);
    background(bar->getSecondPartWidget(), 12, 14);
    const int32_t areaH = (3 * s.height) >> 2;
    bar->setSize(12, areaH);
    engine()->pushScreen(box);
    frame();
    frame();

    EXPECT_EQ(box->id, 511);
    GUIRect a = onScreen(area);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, (s.height - areaH) / 2);
    EXPECT_EQ(a.width, s.width);
    EXPECT_EQ(a.height, areaH);
    GUIRect l = onScreen(left), r = onScreen(right);
    EXPECT_EQ(l.x, 0);
    EXPECT_EQ(l.y, s.height - 20);
    EXPECT_EQ(r.x, s.width - 30);
    EXPECT_EQ(r.y, s.height - 18);
    EXPECT_EQ(left->layer, 2);
    // Texts to come are centred both ways.
    EXPECT_EQ(area->getText()->defaultAlignment, 10);
    EXPECT_EQ(left->getText()->defaultAlignment, 10);
    // The bar hugs the right edge, centred; its track fills the space between
    // the arrows.
    GUIRect b = onScreen(bar);
    EXPECT_EQ(b.x, s.width - 12);
    EXPECT_EQ(b.y, (s.height - areaH) / 2);
    GUIRect t = onScreen(bar->getThirdPartWidget());
    EXPECT_EQ(t.y, b.y + 13);  // centred: (26 - 12 - 14) / 2 below the middle
    EXPECT_EQ(t.height, areaH - 26);
    // Page steps given as 0 are half the text area's client height.
    EXPECT_EQ(area->getAction(GUI_EVENT_PAGE_DOWN)->parameter, areaH >> 1);
    EXPECT_EQ(area->getAction(GUI_EVENT_PAGE_UP)->type, GUI_ACTION_SCROLL_UP);
}

INSTANTIATE_TEST_SUITE_P(
    TwoScreens, MessageBoxGeometry, ::testing::Values(ScreenSize {240, 320}, ScreenSize {176, 208}));

TEST_F(ModalTest, TappingASoftKeyButtonSendsTheSoftKeyToTheScreenWhateverHasTheFocus)
{
    DRef<GUIModalScreen> screen = newRef<GUIModalScreen>(7);
    background(screen->getSecondPartWidget(), 40, 20);
    DRef<GUIWidget> row = screen->addChild(widget(20, 0, 0, 240, 30));
    row->focusOrder = 0;
    watch(screen, {GUI_EVENT_SOFT_RIGHT, GUI_EVENT_SOFT_LEFT});
    engine()->pushScreen(screen);
    row->setFocused(true);
    frame();
    press(230, 310);
    frame();
    lift();
    frame();
    frame();
    EXPECT_EQ(log, std::vector<std::string>({"7:3"}));
    EXPECT_EQ(screen->focusedChild, row);
}

TEST_F(ModalTest, UpAndDownMoveTheFocusThroughTheRows)
{
    DRef<GUIModalScreen> screen = newRef<GUIModalScreen>(7);
    for (int32_t i = 0; i < 3; ++i) {
        screen->addChild(widget(20 + i, 0, i * 30, 240, 30))->focusOrder = i;
    }
    engine()->pushScreen(screen);
    frame();
    auto key = [&](GameAction action) {
        clock.advance(300);
        input.actions[action] = 1;
        frame();
        input.actions[action] = 0;
        return screen->focusedChild ? screen->focusedChild->id : -1;
    };
    EXPECT_EQ(key(kActionDown), 20);
    EXPECT_EQ(key(kActionDown), 21);
    EXPECT_EQ(key(kActionUp), 20);
    EXPECT_EQ(key(kActionUp), 22);  // wraps round
}

TEST_F(ModalTest, ANullTargetRaisesAndLeavesNothingRegistered)
{
    int32_t before = engine()->registeredCount();
    testsupport::expectRaises<DNullPointerException>([] { newRef<GUIVScrollBar>(nullptr, 0, 0, 0, 0, -1); });
    EXPECT_EQ(engine()->registeredCount(), before);
}

// A panel 100 x 100 of ten 40-pixel rows (300 pixels to scroll) with a bar
// beside it: arrows 12 x 10, thumb 12 x 20, so the track is 80 high and the
// thumb travels 60.
class ScrollBarTest : public ModalTest {
protected:
    DRef<GUIWidget> screen, panel;
    DRef<GUIVScrollBar> bar;
    DRef<GUIWidget> thumb;

    void SetUp() override
    {
        ModalTest::SetUp();
        screen = widget(1, 0, 0, 240, 320);
        panel = screen->addChild(widget(2, 0, 0, 100, 100));
        for (int32_t i = 0; i < 10; ++i) {
            panel->addChild(widget(100 + i, 0, i * 40, 100, 40));
        }
        bar = newRef<GUIVScrollBar>(panel, 0, 0, 5, 5, 3);
        bar->setBounds(100, 0, 12, 100);
        bar->setClientRect(0, 0, 12, 100, false);
        screen->addChild(bar);
        background(bar->getFirstPartWidget(), 12, 10);
        background(bar->getSecondPartWidget(), 12, 10);
        thumb = bar->getFourthPartWidget();
        background(thumb, 12, 20);
        engine()->pushScreen(screen);
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 60; ++i) {
            frame();
        }
    }
};

TEST_F(ScrollBarTest, HeldArrowsScrollEveryFrameAndTheThumbFollows)
{
    EXPECT_EQ(bar->getThirdPartWidget()->bounds.height, 80);
    press(106, 95);  // down arrow
    std::vector<int32_t> targets;
    for (int i = 0; i < 4; ++i) {
        frame();
        targets.push_back(panel->scrollTargetY);
    }
    lift();
    frame();
    settle();
    // Every held frame adds the arrow step to where the panel is.
    for (size_t i = 1; i < targets.size(); ++i) {
        EXPECT_GT(targets[i], targets[i - 1]);
    }
    int32_t y = panel->scrollY;
    EXPECT_GT(y, 0);
    EXPECT_EQ(thumb->bounds.y, y * 60 / 300);
    press(106, 3);  // up arrow, held until the top
    for (int i = 0; i < 40; ++i) {
        frame();
    }
    lift();
    settle();
    EXPECT_EQ(panel->scrollY, 0);
    EXPECT_EQ(thumb->bounds.y, 0);
}

TEST_F(ScrollBarTest, TrackTapsPageTowardTheTap)
{
    auto tap = [&](int32_t y) {
        press(106, y);
        frame();
        lift();
        frame();
        settle();
        return panel->scrollY;
    };
    // Below the thumb: a page (half the client height) down per pointer event.
    int32_t down = tap(80);
    EXPECT_GE(down, 50);
    EXPECT_LE(down, 150);
    EXPECT_EQ(thumb->bounds.y, down * 60 / 300);
    // Above the thumb: back up.
    EXPECT_EQ(tap(12), 0);
}

TEST_F(ScrollBarTest, DraggingTheThumbScrollsInProportion)
{
    press(106, 20);  // on the thumb (track starts at 10)
    frame();
    for (int32_t y = 25; y <= 60; y += 5) {
        moveTo(106, y);
        frame();
    }
    lift();
    frame();
    // The thumb's centre follows the pointer: 60 - 10 (track) - 10 (half thumb).
    EXPECT_EQ(thumb->bounds.y, 40);
    EXPECT_EQ(panel->scrollY, 300 * 40 / 60);
    // Dragged past the end it stops at the bottom.
    press(106, 60);
    frame();
    for (int32_t y = 70; y <= 200; y += 10) {
        moveTo(106, y);
        frame();
    }
    lift();
    frame();
    EXPECT_EQ(thumb->bounds.y, 60);
    EXPECT_EQ(panel->scrollY, 300);
}

TEST_F(ScrollBarTest, ContentThatFitsOrAThumbAsTallAsTheTrackDividesByNothing)
{
    // Content no taller than the panel: the thumb rests at the top.
    for (int32_t i = 9; i >= 2; --i) {
        panel->removeChild(panel->findChild(100 + i, false));
    }
    panel->measureContent();
    panel->handleEvent(GUI_EVENT_SCROLLED, false, nullptr, 0);
    frame();
    EXPECT_EQ(thumb->bounds.y, 0);
    // A thumb filling the track has no travel: dragging it changes nothing.
    background(thumb, 12, 80);
    thumb->refresh();
    frame();
    press(106, 50);
    frame();
    for (int32_t y = 55; y <= 90; y += 5) {
        moveTo(106, y);
        frame();
    }
    lift();
    frame();
    EXPECT_EQ(thumb->bounds.y, 0);
    EXPECT_EQ(panel->scrollY, 0);
}

}  // namespace
