// A screen of the controls driven through the game library's real canvas,
// key state and sound manager: keys and taps go into the canvas, the frame
// reads them through the adapters, and the painted screen is written as
// "guilib_controls_demo.png" into the build folder.
#include "projects/guilib/GUIGameLib.h"
#include "projects/guilib/GUIModalScreen.h"
#include "projects/guilib/GUISlider.h"
#include "projects/guilib/GUIVirtualKeyboard.h"

#include "basalt/src/win/microedition/lcdui/DDisplay.h"
#include "src/gamelib/ScreenCanvas.h"
#include "support/BareApp.h"
#include "support/ImageWriters.h"
#include "tests/projects/guilib/GuiFixture.h"

#include <filesystem>
#include <fstream>

namespace {

constexpr int32_t kRight = 54, kDown = 56;  // the keys 6 and 8
constexpr int32_t kClosed = 65600;

class ControlsDemo : public GuiTest {
protected:
    DRef<DMIDlet> app;
    DRef<DDisplay> display;
    DRef<ScreenCanvas> canvas;
    DRef<SoundManager> sounds;
    DRef<DImage> surface;
    DRef<GUIModalScreen> screen;
    DRef<GUISlider> slider;
    DRef<GUIWidget> panel;
    DRef<GUIVScrollBar> bar;
    DRef<GUIVirtualKeyboard> keyboard;
    std::vector<int32_t> commands;

    static DRef<DImage> block(int32_t w, int32_t h, int32_t argb)
    {
        DRef<DImage> image = DImage::createMutableImage(w, h);
        DRef<DGraphics> g = image->getGraphics();
        g->setARGBColor(argb);
        g->fillRect(0, 0, w, h);
        return image;
    }

    void SetUp() override
    {
        GuiTest::SetUp();
        installRasterImageFactory();
        app = newRef<testsupport::BareApp>();
        display = newRef<DDisplay>();
        canvas = newRef<ScreenCanvas>();
        surface = DImage::createMutableImage(240, 320);
        canvas->drawInto(surface);
        sounds = newRef<SoundManager>();
        engine()->setInput(&canvas->keys());
        engine()->setSoundManager(newRef<GUISoundManagerSink>(sounds));
        engine()->setDefaultFont(newRef<GUIFont>(DFont::getDefaultFont(), int32_t(0xFF000000)));
        build();
        engine()->pushScreen(screen);
        step();
        // The shown screen starts on the slider (the keyboard had focused itself).
        slider->setFocused(true);
        step();
    }
    void TearDown() override
    {
        GuiTest::TearDown();
        canvas.release();
        display.release();
        app->display.release();
        DMIDlet::currentApplication.release();
        app.release();
    }

    void build()
    {
        screen = newRef<GUIModalScreen>(600);
        screen->addRect(GUI_SLOT_BACKGROUND, int32_t(0xFF203040), -1, 0, 0);
        screen->getFirstPartWidget()->addImage(GUI_SLOT_BACKGROUND, block(40, 20, int32_t(0xFF00A000)), 0, 0);
        screen->getSecondPartWidget()->addImage(GUI_SLOT_BACKGROUND, block(40, 20, int32_t(0xFFA00000)), 0, 0);
        screen->bindAction(GUI_EVENT_SOFT_RIGHT, kClosed, 0, nullptr, nullptr);

        // Effects volume slider.
        slider = newRef<GUISlider>(1);
        slider->setBounds(20, 10, 200, 16);
        slider->maximum = 64;
        slider->step = 8;
        slider->focusOrder = 0;
        slider->addRect(GUI_SLOT_BACKGROUND, int32_t(0xFF606060), -1, 0, 0);
        slider->addRect(GUISlider::SLOT_BAR_FILL, int32_t(0xFF00FF00), -1, 0, 0);
        slider->addImage(GUISlider::SLOT_BACKGROUND_KNOB, block(6, 16, int32_t(0xFFFFFFFF)), 0, 0);
        slider->bindAction(GUI_EVENT_VALUE_CHANGED, GUI_ACTION_SET_SFX_VOLUME, 0, nullptr, nullptr);
        screen->addChild(slider);

        // A scrolled list of eight rows with its scroll bar.
        panel = newRef<GUIWidget>(2);
        panel->setBounds(10, 40, 200, 80);
        for (int32_t i = 0; i < 8; ++i) {
            DRef<GUIWidget> row = panel->addChild(nullptr);
            row->setBounds(0, i * 20, 200, 20);
            row->addRect(GUI_SLOT_BACKGROUND, int32_t(i % 2 ? 0xFF404080 : 0xFF8080C0), -1, 0, 0);
        }
        screen->addChild(panel);
        bar = newRef<GUIVScrollBar>(panel, 0, 0, 4, 4, 3);
        bar->setBounds(210, 40, 12, 80);
        bar->getFirstPartWidget()->addImage(GUI_SLOT_BACKGROUND, block(12, 10, int32_t(0xFFC0C0C0)), 0, 0);
        bar->getSecondPartWidget()->addImage(GUI_SLOT_BACKGROUND, block(12, 10, int32_t(0xFFC0C0C0)), 0, 0);
        bar->getThirdPartWidget()->addRect(GUI_SLOT_BACKGROUND, int32_t(0xFF303030), -1, 0, 0);
        bar->getFourthPartWidget()->addImage(GUI_SLOT_BACKGROUND, block(12, 16, int32_t(0xFFFFFF00)), 0, 0);
        bar->setAnchors(GUI_ANCHOR_LEFT | GUI_ANCHOR_TOP);
        screen->addChild(bar);

        // A keyboard of ten letters above the soft keys.
        keyboard = newRef<GUIVirtualKeyboard>(3, true);
        keyboard->setKeys(DString::fromLiteral(u"ABCDEFGHIJ"));
        keyboard->setBounds(0, 130, 240, 160);
        keyboard->focusOrder = 1;
        screen->addChild(keyboard);
    }

    // One frame as the game runs it: one queued key into the key state, the
    // engine's update of the canvas's frame and its queue, paint.
    void step()
    {
        canvas->processKeyEvent();
        engine()->update(canvas->frame());
        while (DRef<GUIAction> a = engine()->nextAction()) {
            if (a->type >= 65536) {
                commands.push_back(a->type);
            }
            engine()->handleAction(a);
        }
        engine()->paint(canvas->frame(), false);
    }
    void key(int32_t code)
    {
        clock.advance(250);
        canvas->keyPressed(code);
        canvas->keyReleased(code);
        step();
        step();
    }
    void tap(int32_t x, int32_t y, int32_t heldFrames = 1)
    {
        canvas->pointerPressed(x, y);
        for (int32_t i = 0; i < heldFrames; ++i) {
            step();
        }
        canvas->pointerReleased(x, y);
        step();
        step();
    }
    void tapKey(int32_t id)
    {
        DRef<GUIWidget> k = keyboard->findKey(id);
        GUIRect r = k->rectToScreen({0, 0, k->bounds.width, k->bounds.height});
        tap(r.x + r.width / 2, r.y + r.height / 2);
    }
    uint32_t pixel(int32_t x, int32_t y)
    {
        DRef<DintArray> px = newRef<DintArray>(1);
        surface->getRGB(px, 0, 1, x, y, 1, 1);
        return uint32_t(px->data()[0]) & 0xF8FCF8;
    }
    void writePng(const std::string& name)
    {
        DRef<DintArray> px = newRef<DintArray>(240 * 320);
        surface->getRGB(px, 0, 240, 0, 0, 240, 320);
        testimg::PngFixture f;
        f.width = 240;
        f.height = 320;
        for (int32_t i = 0; i < 240 * 320; ++i) {
            uint32_t c = uint32_t(px->data()[i]);
            f.rows.push_back(uint8_t(c >> 16));
            f.rows.push_back(uint8_t(c >> 8));
            f.rows.push_back(uint8_t(c));
        }
        std::vector<uint8_t> png = testimg::writePng(f);
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
};

TEST_F(ControlsDemo, KeysAndTapsThroughTheGameLibraryDriveTheControls)
{
    ASSERT_EQ(canvas->getGameAction(kRight), kActionRight);
    ASSERT_EQ(canvas->getGameAction(kDown), kActionDown);

    // The right key twice: the slider steps and the sound manager follows.
    key(kRight);
    key(kRight);
    EXPECT_EQ(slider->value, 16);
    EXPECT_EQ(sounds->sfxVolume, 16);
    // A tap on the bar sets the value where it lands.
    tap(20 + 150, 18);
    EXPECT_EQ(slider->value, 48);
    EXPECT_EQ(sounds->sfxVolume, 48);

    // Holding the scroll bar's down arrow scrolls the list.
    tap(216, 115, 10);
    for (int i = 0; i < 30; ++i) {
        step();
    }
    EXPECT_GT(panel->scrollY, 0);
    EXPECT_GT(bar->getFourthPartWidget()->bounds.y, 0);

    // Down moves the focus to the keyboard; taps and a device key type.
    key(kDown);
    EXPECT_TRUE(keyboard->hasState(GUI_STATE_FOCUSED));
    EXPECT_FALSE(slider->hasState(GUI_STATE_FOCUSED));
    tapKey('C');
    tapKey('A');
    key('b');
    tapKey(GUIVirtualKeyboard::BACKSPACE_KEY_ID);
    key('e');
    EXPECT_EQ(keyboard->getTextBox()->getTypedText()->toPlatformText(), "CAe");
    // The keyboard's typing cleared the game's key flags along with its own.
    EXPECT_EQ(canvas->keys().anyKey, 0);

    // The right soft-key button closes the screen's way.
    tap(230, 310);
    EXPECT_EQ(commands, std::vector<int32_t>({kClosed}));

    step();
    writePng("guilib_controls_demo.png");
    EXPECT_GT(std::filesystem::file_size("guilib_controls_demo.png"), 0u);
    EXPECT_EQ(pixel(22, 18), 0x00FC00u);  // the slider's fill
    EXPECT_EQ(pixel(230, 300), 0xA00000u);  // the right soft-key button
    EXPECT_EQ(pixel(5, 300), 0x00A000u);  // the left one
    // The keyboard's white grid, its focused key in the highlight colour.
    EXPECT_EQ(pixel(2, 200), 0xF8FCF8u);
    DRef<GUIWidget> focusedKey = keyboard->getFirstPartWidget()->focusedChild;
    GUIRect r = focusedKey->rectToScreen({0, 0, focusedKey->bounds.width, focusedKey->bounds.height});
    EXPECT_EQ(pixel(r.x + r.width - 3, r.y + r.height - 3), 0xF8FC00u);
}

}  // namespace
