/*
 * Checks how a slider turns given values, pointer positions and keys into a snapped, clamped
 * value, and how that value is announced and painted. The fixture puts one slider on a pushed
 * screen and appends the payload of its value-change actions to a shared list, so tests that call
 * setValue drain the queue before comparing that list. Pointer input goes either through the
 * engine in screen coordinates or straight to pointerAt in coordinates relative to the slider.
 * Several tests write the range fields directly, which by itself does not move the current value.
 */
#include "projects/guilib/GUISlider.h"

#include "tests/projects/guilib/GuiFixture.h"

namespace {

class SliderTest : public GuiTest {
protected:
    DRef<GUIWidget> screen;
    DRef<GUISlider> slider;
    std::vector<int32_t> changes;

    // A slider 100 x 20 at 10, 50 on a pushed screen; value changes logged.
    void SetUp() override
    {
        GuiTest::SetUp();
        screen = widget(1, 0, 0, 240, 320);
        slider = newRef<GUISlider>(5);
        slider->setBounds(10, 50, 100, 20);
        // The client rectangle is relative to the slider's bounds, so here the bar fills the whole
        // slider and spans screen x 10 to 110.
        slider->setClientRect(0, 0, 100, 20, false);
        screen->addChild(slider);
        slider->bindAction(GUI_EVENT_VALUE_CHANGED, 0, 0, nullptr, [this](const DRef<GUIAction>& a) {
            changes.push_back(a->payloadInt(0));
            return true;
        });
        engine()->pushScreen(screen);
        frame();
    }
    // Takes screen coordinates, so x = 60 lies 50 pixels into the slider. Press and lift each get
    // a frame of their own, so the held pointer is processed before the release.
    void hold(int32_t x, int32_t y)
    {
        press(x, y);
        frame();
        lift();
        frame();
    }
};

TEST_F(SliderTest, ValuesSnapToTheStepAndClampToTheRange)
{
    slider->step = 5;
    const struct {
        // Snapping picks the nearest multiple of the step: 7 is 2 away from 5 but 3 away from 10,
        // so it becomes 5, while 8 becomes 10. Inputs outside 0..100 end at the nearer bound.
        int32_t in, out;
    } cases[] = {{7, 5}, {8, 10}, {12, 10}, {13, 15}, {150, 100}, {-3, 0}, {-8, 0}, {100, 100}};
    for (const auto& c : cases) {
        slider->setValue(c.in, false);
        EXPECT_EQ(slider->value, c.out) << c.in;
    }
    // Without snapping, or with a step of 0, values stay as given.
    slider->snapping = false;
    slider->setValue(13, false);
    EXPECT_EQ(slider->value, 13);
    slider->snapping = true;
    slider->step = 0;
    slider->setValue(17, false);
    EXPECT_EQ(slider->value, 17);
}

TEST_F(SliderTest, AClampedValueIsAnnouncedOnceAndADisabledSliderTakesNone)
{
    slider->minimum = 10;
    slider->maximum = 64;
    slider->setValue(3, true);
    drain();
    slider->setValue(5, true);
    drain();
    // 3 clamps to 10 (a change), 5 clamps to 10 again (none).
    EXPECT_EQ(changes, std::vector<int32_t>({10}));
    // 40 lies inside 10..64, so only the disabled state can be what keeps the value at 10.
    slider->setState(GUI_STATE_ENABLED, false);
    slider->setValue(40, true);
    drain();
    EXPECT_EQ(slider->value, 10);
    EXPECT_EQ(changes, std::vector<int32_t>({10}));
}

TEST_F(SliderTest, NewBoundsMoveAValueOutsideThemThroughSetValue)
{
    // The bound goes to setMax when max is true and to setMin otherwise; the fields after it are
    // the expected results. A bound that would cross the other end is refused whole: a maximum of
    // -1 leaves the range at 0..100. A bound equal to the other end is accepted and gives the
    // range 0..0.
    const struct {
        const char* what;
        int32_t value, step;
        bool enabled, max;
        int32_t bound;
        int32_t minimum, maximum, after;
        std::vector<int32_t> events;
    } cases[] = {
        {"maximum below the value", 100, 1, true, true, 64, 0, 64, 64, {64}},
        {"maximum below the minimum", 0, 1, true, true, -1, 0, 100, 0, {}},
        {"maximum at the minimum", 100, 1, true, true, 0, 0, 0, 0, {0}},
        {"maximum above the value", 50, 1, true, true, 64, 0, 64, 50, {}},
        {"minimum above the value", 5, 1, true, false, 10, 10, 100, 10, {10}},
        {"minimum above the maximum", 5, 1, true, false, 101, 0, 100, 5, {}},
        {"minimum at the value", 50, 1, true, false, 50, 50, 100, 50, {}},
        // The value goes through setValue, so it snaps to the step...
        {"maximum off the step", 100, 5, true, true, 62, 0, 62, 60, {60}},
        // A disabled slider keeps its value within the range too, unannounced.
        {"maximum on a disabled slider", 100, 1, false, true, 64, 0, 64, 64, {}},
        {"minimum on a disabled slider", 5, 1, false, false, 10, 10, 100, 10, {}},
        {"maximum off the step on a disabled slider", 100, 5, false, true, 62, 0, 62, 60, {}},
    };
    for (const auto& c : cases) {
        // The slider is enabled first because a disabled one, perhaps left by the previous case,
        // would ignore the setValue below. Range and step are in place before that call, so the
        // starting value is clamped and snapped by this case's numbers. The case's own enabled
        // state comes last.
        slider->setStateFlags(GUI_STATE_ENABLED, true);
        slider->minimum = 0;
        slider->maximum = 100;
        slider->step = c.step;
        slider->setValue(c.value, false);
        slider->setStateFlags(GUI_STATE_ENABLED, c.enabled);
        changes.clear();
        if (c.max) {
            slider->setMax(c.bound);
        } else {
            slider->setMin(c.bound);
        }
        drain();
        EXPECT_EQ(slider->minimum, c.minimum) << c.what;
        EXPECT_EQ(slider->maximum, c.maximum) << c.what;
        EXPECT_EQ(slider->value, c.after) << c.what;
        EXPECT_EQ(changes, c.events) << c.what;
    }
}

TEST_F(SliderTest, HoldingThePointerMapsTheBarOntoTheRange)
{
    // The bar is the client rectangle: 100 pixels for 101 values.
    const struct {
        // Screen x 60 is 50 pixels into a bar 100 wide, so the value is 50 * 100 / 100 = 50. Both
        // ends count as part of the bar: x = 110 is 100 pixels in and still gives the maximum.
        int32_t x, value;
    } cases[] = {{10, 0}, {110, 100}, {60, 50}, {11, 1}, {109, 99}};
    for (const auto& c : cases) {
        hold(c.x, 60);
        EXPECT_EQ(slider->value, c.value) << c.x;
    }
    // A bar from the background's point record: 80 wide at 10, 5.
    DRef<FakeImageSet> images = newRef<FakeImageSet>();
    FakeImageSet::Anim a;
    a.width = 100;
    a.height = 20;
    // The leading 3 is the key that barKey selects below. The bar then spans x 10 to 90 inside the
    // slider, in place of the client rectangle.
    a.points.push_back({3, 10, 5, 80, 10});
    images->anims.push_back(a);
    slider->addImageManagerAnimation(GUI_SLOT_BACKGROUND, images, 0, false, 0, 0);
    slider->updateAnimations();
    slider->barKey = 3;
    slider->minimum = 20;
    slider->maximum = 40;
    slider->pointerAt(GUI_EVENT_POINTER, 10, 10);
    EXPECT_EQ(slider->value, 20);
    slider->pointerAt(GUI_EVENT_POINTER, 90, 10);
    EXPECT_EQ(slider->value, 40);
    // 40 of the bar's 80 pixels cover half of the 20 values between the bounds, so the result is
    // 20 + 10 = 30.
    slider->pointerAt(GUI_EVENT_POINTER, 50, 10);
    EXPECT_EQ(slider->value, 30);
    slider->pointerAt(GUI_EVENT_POINTER, 95, 10);  // beside the bar: nothing
    EXPECT_EQ(slider->value, 30);
}

TEST_F(SliderTest, ClicksBesideTheBarStepOnlyWhileFocused)
{
    // The bar now covers x 20 to 80 inside the slider, which is 30 to 90 on the screen. That
    // leaves 20 pixels free on either side: screen x 15 falls to the left of the bar and 105 to
    // the right.
    slider->setClientRect(20, 0, 60, 20, false);
    slider->step = 10;
    slider->setValue(50, false);
    hold(15, 60);  // left of the bar, not focused
    EXPECT_EQ(slider->value, 50);
    slider->setFocused(true);
    hold(15, 60);
    EXPECT_EQ(slider->value, 40);
    // Two clicks on the right add one step of 10 each, taking 40 to 60.
    hold(105, 60);
    hold(105, 60);
    EXPECT_EQ(slider->value, 60);
    // Keys step too, unless the slider is disabled.
    clock.advance(300);
    input.actions[kActionLeft] = 1;
    frame();
    // The action is released after its frame so that the later frame with the right key does not
    // see both directions held.
    input.actions[kActionLeft] = 0;
    EXPECT_EQ(slider->value, 50);
    slider->setState(GUI_STATE_ENABLED, false);
    clock.advance(300);
    input.actions[kActionRight] = 1;
    frame();
    input.actions[kActionRight] = 0;
    EXPECT_EQ(slider->value, 50);
}

TEST_F(SliderTest, AnEmptyRangeOrAnEmptyBarDividesByNothing)
{
    // The fields are set directly to get a range with no extent, where maximum - minimum would be
    // a zero divisor. Both the position and the pointer mapping must cope with it.
    slider->minimum = slider->maximum = 30;
    slider->value = 30;
    EXPECT_EQ(slider->barPosition(100), 0);
    hold(80, 60);
    EXPECT_EQ(slider->value, 30);
    // A bar of width 0 takes no pointer input at all.
    slider->minimum = 0;
    slider->maximum = 100;
    slider->setClientRect(0, 0, 0, 20, false);
    // Focus is given so that the click at x = 50, to the right of the empty bar, would step the
    // value if clicks were still accepted.
    slider->setFocused(true);
    slider->pointerAt(GUI_EVENT_POINTER, 0, 10);
    slider->pointerAt(GUI_EVENT_CLICK, 50, 10);
    EXPECT_EQ(slider->value, 30);
    EXPECT_EQ(slider->barPosition(0), 0);
}

TEST_F(SliderTest, FillAndKnobsArePaintedAtTheValue)
{
    installRasterImageFactory();
    DRef<DImage> surface = DImage::createMutableImage(240, 320);
    DRef<DGraphics> g = surface->getGraphics();
    DRef<FakeImageSet> images = newRef<FakeImageSet>();
    FakeImageSet::Anim fill, knob;
    fill.width = 10;
    fill.height = 20;
    knob.width = 8;
    knob.height = 30;
    // A log entry starts with the index in this list: 0 is the fill, 1 the frame knob and 2 the
    // background knob.
    images->anims = {fill, knob, knob};
    slider->addImageManagerAnimation(GUISlider::SLOT_BAR_FILL, images, 0, false, 0, 0);
    slider->addImageManagerAnimation(GUISlider::SLOT_FRAME_KNOB, images, 1, false, 0, 0);
    slider->addImageManagerAnimation(GUISlider::SLOT_BACKGROUND_KNOB, images, 2, false, 0, 0);
    slider->updateAnimations();
    slider->setValue(25, false);
    slider->paint(g, 0, 0, 240, 320);
    // Fill tiles 10 wide up to p = 25 (three tiles, clipped); both knobs
    // centred on x = 10 + 25 and on the bar's height.
    std::vector<std::string> expected = {"0:0@10,50", "0:0@20,50", "0:0@30,50", "2:0@31,45", "1:0@31,45"};
    EXPECT_EQ(images->log, expected);
    // Focus-only bar on an unfocused slider: neither fill nor knobs.
    images->log.clear();
    slider->focusOnlyBar = true;
    slider->paint(g, 0, 0, 240, 320);
    EXPECT_TRUE(images->log.empty());
    // An empty range: knobs at the bar's left end, no fill.
    slider->focusOnlyBar = false;
    // All three fields become 0 together, so the value stays inside the empty range. The knob
    // centre is then x = 10, which puts its left edge at 6.
    slider->minimum = slider->maximum = slider->value = 0;
    slider->paint(g, 0, 0, 240, 320);
    EXPECT_EQ(images->log, std::vector<std::string>({"2:0@6,45", "1:0@6,45"}));
}

}  // namespace
