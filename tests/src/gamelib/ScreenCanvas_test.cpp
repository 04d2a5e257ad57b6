// The game canvas: the key queue of 1024 entries taken one per frame, the
// key state it feeds, the pointer rules, the key sequence and the font
// operations.
#include "src/gamelib/ScreenCanvas.h"

#include "basalt/src/win/microedition/lcdui/DDisplay.h"
#include "support/BareApp.h"

#include "FakeGame.h"

#include <gtest/gtest.h>

namespace {

class GameCanvas : public gltest::GameLibTest {
protected:
    void SetUp() override
    {
        GameLibTest::SetUp();
        app = newRef<testsupport::BareApp>();
        display = newRef<DDisplay>();
        canvas = newRef<ScreenCanvas>();
        image = DImage::createMutableImage(240, 320);
        canvas->drawInto(image);
    }
    void TearDown() override
    {
        canvas.release();
        display.release();
        app->display.release();
        DMIDlet::currentApplication.release();
        app.release();
        GameLibTest::TearDown();
    }
    // The screen's colour at a point, in its 5-6-5 precision.
    uint32_t pixel(int32_t x, int32_t y)
    {
        DRef<DintArray> px = newRef<DintArray>(1);
        image->getRGB(px, 0, 1, x, y, 1, 1);
        return uint32_t(px->data()[0]) & 0xF8FCF8;
    }
    // Takes events until the queue is empty; the codes taken, in order.
    std::vector<int32_t> drain()
    {
        std::vector<int32_t> codes;
        while (canvas->queuedEvents() > 0) {
            canvas->processKeyEvent();
            codes.push_back(keys().lastKeyCode);
        }
        return codes;
    }
    DRef<DMIDlet> app;
    DRef<DDisplay> display;
    DRef<ScreenCanvas> canvas;
    DRef<DImage> image;
    KeyState& keys() { return canvas->keys(); }
};

constexpr int32_t kUp = 50, kFire = 53, kNoAction = platform::kKeyF1;

TEST_F(GameCanvas, AFullQueueReplacesItsLastEntry)
{
    for (int32_t i = 0; i < 1030; ++i) {
        canvas->keyPressed(1000 + i);
    }
    EXPECT_EQ(1024, canvas->queuedEvents());
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < 1023; ++i) {
        expected.push_back(1000 + i);
    }
    expected.push_back(1000 + 1029);
    EXPECT_EQ(expected, drain());
    // Empty again: the next event starts at the first entry and is taken alone.
    canvas->keyPressed(7);
    EXPECT_EQ(1, canvas->queuedEvents());
    EXPECT_EQ(std::vector<int32_t> {7}, drain());
    canvas->processKeyEvent();
    EXPECT_EQ(7, keys().lastKeyCode);
}

TEST_F(GameCanvas, APressAndReleaseInOneIntervalAreSeenForOneFrameEach)
{
    canvas->keyPressed(kUp);
    canvas->keyReleased(kUp);
    EXPECT_EQ(0, keys().anyKey);  // a press counts when a frame takes it
    canvas->processKeyEvent();
    EXPECT_EQ(1, keys().actions[kActionUp]);
    EXPECT_EQ(1, keys().anyKey);
    canvas->processKeyEvent();
    EXPECT_EQ(0, keys().actions[kActionUp]);
    EXPECT_EQ(1, keys().anyKey);  // only the clears reset it
}

TEST_F(GameCanvas, EachCanvasKeepsItsOwnKeyState)
{
    DRef<ScreenCanvas> other = newRef<ScreenCanvas>();
    canvas->keyPressed(kUp);
    other->keyPressed(kFire);
    other->keyReleased(kFire);
    EXPECT_EQ(1, canvas->queuedEvents());
    EXPECT_EQ(2, other->queuedEvents());
    canvas->processKeyEvent();
    EXPECT_EQ(1, keys().actions[kActionUp]);
    EXPECT_EQ(0, keys().actions[kActionFire]);
    EXPECT_EQ(0, other->keys().actions[kActionUp]);
    other->keys().resetKeyState();
    EXPECT_EQ(0, other->queuedEvents());
    EXPECT_EQ(kUp, keys().lastKeyCode);
}

TEST_F(GameCanvas, KeysSetTheirActionFlags)
{
    struct Case {
        int32_t code;
        std::vector<int> flags;  // actions whose flag the press sets
    } cases[] = {
        {kUp, {kActionUp}},
        {kFire, {kActionFire}},
        {-2, {kActionVolumeUp}},
        {-3, {kActionVolumeDown}},
        {kSuspendKey, {kActionSuspend}},
        {10003, {}},
        {kNoAction, {}},
        // Escape, Backspace and Pause, without actions of their own, are the right soft key.
        {kEscapeKey, {kActionSoftRight}},
        {kBackspaceKey, {kActionSoftRight}},
        {kPauseKey, {kActionSoftRight}},
    };
    for (const Case& c : cases) {
        keys().resetKeyState();
        keys().actions[kActionVolumeUp] = keys().actions[kActionVolumeDown] = 0;
        canvas->keyPressed(c.code);
        canvas->processKeyEvent();
        std::vector<int> set;
        for (int a = 0; a < kGameActions; ++a) {
            if (keys().actions[a]) {
                set.push_back(a);
            }
        }
        EXPECT_EQ(c.flags, set) << c.code;
        EXPECT_EQ(c.code, keys().lastKeyCode);
        EXPECT_EQ(1, keys().anyKey);
    }
    // A back key bound to an action keeps that action.
    DRef<DintArray2d> bindings = newRef<DintArray2d>(kActionFire + 1);
    DRef<DintArray> fire = newRef<DintArray>(1);
    fire->at(0) = 8;
    bindings->setRow(kActionFire, fire);
    canvas->setKeyMapping(0, bindings);
    canvas->resetKeyMapping(0);
    keys().resetKeyState();
    canvas->keyPressed(8);
    canvas->processKeyEvent();
    EXPECT_EQ(
        (std::vector<int> {1, 0}), (std::vector<int> {keys().actions[kActionFire], keys().actions[kActionSoftRight]}));
}

TEST_F(GameCanvas, ResetsKeepWhatTheyMust)
{
    canvas->keyPressed(-2);
    canvas->processKeyEvent();
    canvas->keyPressed(kFire);
    keys().pointerPressed = 1;
    keys().resetKeyState();
    EXPECT_EQ(0, keys().lastKeyCode);
    EXPECT_EQ(0, keys().actions[kActionUp]);
    EXPECT_EQ(1, keys().actions[kActionVolumeUp]);
    EXPECT_EQ(1, keys().pointerPressed);
    EXPECT_EQ(0, canvas->queuedEvents());

    canvas->keyPressed(kFire);
    canvas->processKeyEvent();
    keys().clearKeyFlags();
    EXPECT_EQ(0, keys().actions[kActionFire] + keys().actions[kActionVolumeUp] + keys().anyKey + keys().pointerPressed);
    EXPECT_EQ(kFire, keys().lastKeyCode);
}

TEST_F(GameCanvas, PointerRules)
{
    canvas->keyPressed(kFire);
    canvas->processKeyEvent();
    canvas->pointerPressed(10, 20);
    EXPECT_EQ(0, keys().actions[kActionFire]);  // accepted pointer events clear the key flags
    EXPECT_EQ(1, keys().pointerPressed);
    canvas->pointerPressed(30, 40);  // no second press without a release
    EXPECT_EQ(10, keys().pointerX);
    canvas->pointerDragged(241, 50);  // beyond the screen's width
    EXPECT_EQ(0, keys().pointerDragged);
    canvas->pointerDragged(15, 25);
    EXPECT_EQ((std::vector<int> {15, 25, 10, 20, 1}),
        (std::vector<int> {
            keys().pointerX, keys().pointerY, keys().previousX, keys().previousY, keys().pointerDragged}));
    // The pointer at 15, 25 against rectangles left, top, right, bottom.
    const struct {
        int32_t left, top, right, bottom;
        bool in;
    } rects[] = {
        {15, 25, 30, 30, true},  // on the top-left corner
        {0, 0, 15, 25, true},  // on the bottom-right corner
        {15, 25, 15, 25, true},  // a rectangle of that one point
        {0, 30, 20, 40, false},
        {16, 0, 30, 30, false},
        {0, 0, 14, 30, false},
        {0, 26, 30, 30, false},
        {0, 0, 30, 24, false},
    };
    for (const auto& r : rects) {
        EXPECT_EQ(r.in, keys().pointerInRect(r.left, r.top, r.right, r.bottom))
            << r.left << "," << r.top << " " << r.right << "," << r.bottom;
    }
    canvas->processKeyEvent();  // a frame saw the press: its release counts at once
    canvas->pointerReleased(17, 27);
    EXPECT_EQ(0, keys().pointerPressed + keys().pointerDragged);
    EXPECT_EQ(17, keys().pointerX);
    canvas->pointerReleased(1, 1);  // nothing was pressed
    EXPECT_EQ(17, keys().pointerX);
    canvas->pointerMoved(5, 6);
    EXPECT_EQ(5, keys().hoverX);
    canvas->pointerMoved(-1, 6);
    EXPECT_EQ(5, keys().hoverX);
    canvas->pointerDragged(30, 30);  // not pressed
    EXPECT_EQ(17, keys().pointerX);
}

TEST_F(GameCanvas, EveryPressIsSeenByTheNextFrameThenItsRelease)
{
    // Pressed and released between two frames: the next frame sees the
    // press where it was, the one after it the release.
    canvas->pointerPressed(10, 20);
    canvas->pointerReleased(12, 22);
    EXPECT_EQ(1, keys().pointerPressed);
    canvas->processKeyEvent();
    EXPECT_EQ(
        (std::vector<int> {1, 10, 20}), (std::vector<int> {keys().pointerPressed, keys().pointerX, keys().pointerY}));
    canvas->processKeyEvent();
    EXPECT_EQ(
        (std::vector<int> {0, 12, 22}), (std::vector<int> {keys().pointerPressed, keys().pointerX, keys().pointerY}));

    // Three taps within one frame, the last dragged, and a move after them:
    // each press and each release is seen by a frame of its own, in turn,
    // the drag with its press; a second press while down and a release or
    // drag while up are ignored as they would be at once.
    canvas->pointerPressed(30, 30);
    canvas->pointerReleased(30, 30);
    canvas->pointerReleased(31, 31);
    canvas->pointerDragged(32, 32);
    canvas->pointerPressed(50, 50);
    canvas->pointerPressed(51, 51);
    canvas->pointerReleased(50, 50);
    canvas->pointerPressed(70, 70);
    canvas->pointerDragged(75, 72);
    canvas->pointerDragged(241, 72);
    canvas->pointerReleased(76, 73);
    canvas->pointerMoved(90, 90);
    std::vector<std::vector<int>> seen;
    for (int frame = 0; frame < 7; ++frame) {
        canvas->processKeyEvent();
        seen.push_back({keys().pointerPressed, keys().pointerDragged, keys().pointerX, keys().pointerY,
            keys().previousX, keys().hoverX});
    }
    const std::vector<std::vector<int>> want = {{1, 0, 30, 30, 30, 0}, {0, 0, 30, 30, 30, 0}, {1, 0, 50, 50, 50, 0},
        {0, 0, 50, 50, 50, 0}, {1, 1, 75, 72, 70, 0}, {0, 0, 76, 73, 70, 0}, {0, 0, 76, 73, 70, 90}};
    EXPECT_EQ(want, seen);

    // A frame that takes the press (as the letter keyboard does) lets the
    // next quick tap in, and the held release of the first does not end it.
    canvas->pointerPressed(60, 60);
    canvas->pointerReleased(60, 60);
    canvas->processKeyEvent();
    keys().pointerPressed = 0;
    canvas->pointerPressed(70, 70);
    canvas->pointerReleased(70, 70);
    canvas->processKeyEvent();
    EXPECT_EQ((std::vector<int> {1, 70}), (std::vector<int> {keys().pointerPressed, keys().pointerX}));
    canvas->processKeyEvent();
    EXPECT_EQ(0, keys().pointerPressed);

    // A key event of the same frame is taken as usual.
    canvas->pointerPressed(80, 80);
    canvas->pointerReleased(80, 80);
    canvas->keyPressed(kFire);
    canvas->processKeyEvent();
    EXPECT_EQ((std::vector<int> {1, 1}), (std::vector<int> {keys().pointerPressed, keys().actions[kActionFire]}));
}

TEST_F(GameCanvas, KeySequenceYieldsItsNumbers)
{
    keys().sequence = newRef<DintArray>(9);
    const int32_t codes[] = {kUp, kUp, 56, 52};
    for (int i = 0; i < 4; ++i) {
        keys().sequence->at(i) = codes[i];
    }
    keys().sequencePosition = 0;
    keys().sequenceCompleted = 0;
    auto press = [&](int32_t code) {
        canvas->keyPressed(code);
        canvas->processKeyEvent();
    };
    press(kUp);
    press(kFire);  // breaks the sequence, still a game key
    EXPECT_EQ(0, keys().sequencePosition);
    EXPECT_EQ(1, keys().actions[kActionFire]);
    keys().clearKeyFlags();
    for (int32_t code : {kUp, kUp, 56, 52}) {
        press(code);
    }
    EXPECT_EQ(4, keys().sequencePosition);
    keys().clearKeyFlags();
    for (int32_t digit : {1, 2, 3, 4, 5}) {
        press(48 + digit);
        // Digits reach no action, nor the any-key flag.
        EXPECT_EQ(0, keys().actions[kActionKey1] + keys().actions[kActionUp] + keys().anyKey);
    }
    EXPECT_EQ(1, keys().sequenceCompleted);
    EXPECT_EQ(12, keys().sequenceLevel);
    EXPECT_EQ(345, keys().sequenceAmount);
    EXPECT_EQ(0, keys().sequencePosition);
}

TEST_F(GameCanvas, TheCurrentFontDrawsAndMeasures)
{
    // Font i is 4 + i high with one glyph "a" 2 + i wide; font 4 is red, the others green.
    const char* names[FontSet::kFonts] = {"menu", "menu_sel", "menu_black", "game_light", "game", "score", "time"};
    std::map<std::string, gltest::Bytes> files;
    for (int i = 0; i < FontSet::kFonts; ++i) {
        files.merge(gltest::fontFiles(names[i], 4 + i, {{"a", 2 + i}}, i == 4 ? 0xF80000 : 0x00FC00));
    }
    mount(files);
    canvas->loadFonts(gltest::str(""));
    EXPECT_EQ(4, canvas->getFontHeight());
    for (int32_t i = 0; i < FontSet::kFonts; ++i) {
        canvas->setFont(FontSet::Slot(i));
        EXPECT_EQ(i, canvas->fonts()->selected()) << "the canvas and its set share the current font";
        EXPECT_EQ(4 + i, canvas->getFontHeight()) << i;
        EXPECT_EQ(2 * (2 + i), canvas->stringWidth(gltest::str("aa"))) << i;
    }
    const struct {
        FontSet::Slot font;
        uint32_t colour;
    } drawn[] = {{FontSet::kGameFont, 0xF80000}, {FontSet::kMenuFont, 0x00FC00}};
    DRef<DGraphics> g = image->getGraphics();
    for (const auto& d : drawn) {
        canvas->setFont(d.font);
        canvas->drawString(g, gltest::str("a"), 0, 0, 0, 255);
        EXPECT_EQ(d.colour, pixel(1, 1)) << d.font;
    }
    // Loading again makes the menu font current.
    canvas->setFont(FontSet::kTimeFont);
    canvas->loadFonts(gltest::str(""));
    EXPECT_EQ(4, canvas->getFontHeight());
}

}  // namespace
