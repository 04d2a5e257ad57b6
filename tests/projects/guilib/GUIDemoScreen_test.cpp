#include "projects/guilib/GUIEngine.h"

#include "tests/projects/guilib/GuiFixture.h"

namespace {

// A menu screen of 40 rows in a scrolling panel, painted on a real surface
// and driven by taps, a drag and keys; the commands it queues are read back.
class DemoScreenTest : public GuiTest {
protected:
    DRef<GUIWidget> screen, panel;
    std::vector<int32_t> commands;

    void SetUp() override
    {
        GuiTest::SetUp();
        installRasterImageFactory();
        surface = DImage::createMutableImage(240, 320);
        GUIScreen::graphics = surface->getGraphics();
        screen = widget(512, 0, 0, 240, 320);
        screen->addRect(GUI_SLOT_BACKGROUND, int32_t(0xFF202020), -1, 0, 0);
        panel = screen->addChild(widget(510, 0, 40, 240, 240));
        panel->acceptsDrag = true;
        panel->bindAction(GUI_EVENT_DRAG, GUI_ACTION_DRAG_SCROLL, 0, nullptr, nullptr);
        panel->bindAction(GUI_EVENT_DOWN, GUI_ACTION_FOCUS_DOWN, 0, nullptr, nullptr);
        panel->bindAction(GUI_EVENT_UP, GUI_ACTION_FOCUS_UP, 0, nullptr, nullptr);
        for (int32_t i = 0; i < 40; ++i) {
            DRef<GUIWidget> row = panel->addChild(widget(100 + i, 0, i * 30, 240, 30));
            row->focusOrder = i;
            row->ignoresDrag = true;
            row->addRect(GUI_SLOT_BACKGROUND, int32_t(0xFF404040), -1, 0, 0);
            row->addRect(GUI_SLOT_BACKGROUND, int32_t(0xFF8080FF), -1, 4, 4);
            row->bindAction(GUI_EVENT_CLICK, GUI_ACTION_SET_STATE, GUI_STATE_FOCUSED | GUI_STATE_ACTIVATED,
                            nullptr, nullptr);
            row->bindAction(GUI_EVENT_FIRE, GUI_ACTION_SET_STATE, GUI_STATE_ACTIVATED, nullptr, nullptr);
            row->bindAction(GUI_EVENT_STATE_SET + 3, 65639 + i, 0, nullptr, nullptr);
        }
        engine()->pushScreen(screen);
        step();
    }
    // One frame: input, queue, paint.
    void step()
    {
        engine()->update();
        while (DRef<GUIAction> a = engine()->nextAction()) {
            if (a->type >= 65536) {
                commands.push_back(a->type - 65639);
            }
            engine()->handleAction(a);
        }
        engine()->paint(false);
    }
    // The colour on the screen, in the surface's 5-6-5 precision.
    uint32_t pixel(int32_t x, int32_t y)
    {
        DRef<DintArray> px = newRef<DintArray>(1);
        surface->getRGB(px, 0, 1, x, y, 1, 1);
        return uint32_t(px->data()[0]) & 0xF8FCF8;
    }
    DRef<DImage> surface;
};

TEST_F(DemoScreenTest, TapDragAndKeysQueueTheRowsCommands)
{
    // Tap the third row.
    press(100, 40 + 75);
    step();
    lift();
    step();
    // Drag the list up by 100 pixels: the content follows at double speed.
    press(100, 250);
    step();
    for (int32_t y = 240; y >= 150; y -= 10) {
        moveTo(100, y);
        step();
    }
    lift();
    for (int i = 0; i < 40; ++i) {
        step();
    }
    EXPECT_EQ(panel->scrollY, 200);
    EXPECT_EQ(commands, std::vector<int32_t>({2}));  // the drag clicked nothing
    // Now rows from about 200 on show at the top; tap the one at the panel's top.
    press(100, 45);
    step();
    lift();
    step();
    // Keys: fire on the focused row, down moves the focus.
    clock.advance(300);
    GUIInput::current().down = true;
    step();
    GUIInput::current().down = false;
    clock.advance(300);
    GUIInput::current().fire = true;
    step();
    GUIInput::current().fire = false;
    EXPECT_EQ(commands, std::vector<int32_t>({2, 6, 7}));
    EXPECT_EQ(panel->focusedChild->id, 107);
    // The focused row shows its focused background where the scroll put it
    // (tapping the half-hidden row 6 started scrolling it into view).
    GUIRect r = panel->focusedChild->rectToScreen({0, 0, 0, 0});
    EXPECT_LT(panel->scrollY, 200);
    EXPECT_EQ(pixel(100, r.y + 10), 0x8080F8u);
    EXPECT_EQ(pixel(100, r.y + 40), 0x404040u);
    EXPECT_EQ(pixel(100, 300), 0x202020u);
}

} // namespace
