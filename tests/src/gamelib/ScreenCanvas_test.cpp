// The game canvas: the key queue of 1024 entries taken one per frame, the
// key state it feeds, the pointer rules and the key sequence.
#include "src/gamelib/ScreenCanvas.h"

#include "basalt/src/win/microedition/lcdui/DDisplay.h"
#include "support/BareApp.h"

#include <gtest/gtest.h>

namespace {

class GameCanvas : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = newRef<testsupport::BareApp>();
        display = newRef<DDisplay>();
        canvas = newRef<ScreenCanvas>();
        ScreenCanvas::screenWidth = 240;
        resetKeyState();
        clearKeyFlags();
        KeyState::sequence.release();
    }
    void TearDown() override
    {
        KeyState::sequence.release();
        canvas.release();
        display.release();
        app->display.release();
        DMIDlet::currentApplication.release();
        app.release();
    }
    // Takes events until the queue is empty; the codes taken, in order.
    std::vector<int32_t> drain()
    {
        std::vector<int32_t> codes;
        while (ScreenCanvas::queuedEvents() > 0) {
            canvas->processKeyEvent();
            codes.push_back(KeyState::lastKeyCode);
        }
        return codes;
    }
    DRef<DMIDlet> app;
    DRef<DDisplay> display;
    DRef<ScreenCanvas> canvas;
};

constexpr int32_t kUp = 50, kFire = 53, kNoAction = 112;

TEST_F(GameCanvas, AFullQueueReplacesItsLastEntry)
{
    for (int32_t i = 0; i < 1030; ++i) {
        canvas->keyPressed(1000 + i);
    }
    EXPECT_EQ(1024, ScreenCanvas::queuedEvents());
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < 1023; ++i) {
        expected.push_back(1000 + i);
    }
    expected.push_back(1000 + 1029);
    EXPECT_EQ(expected, drain());
    // Empty again: the next event starts at the first entry and is taken alone.
    canvas->keyPressed(7);
    EXPECT_EQ(1, ScreenCanvas::queuedEvents());
    EXPECT_EQ(std::vector<int32_t> {7}, drain());
    canvas->processKeyEvent();
    EXPECT_EQ(7, KeyState::lastKeyCode);
}

TEST_F(GameCanvas, APressAndReleaseInOneIntervalAreSeenForOneFrameEach)
{
    canvas->keyPressed(kUp);
    canvas->keyReleased(kUp);
    canvas->processKeyEvent();
    EXPECT_EQ(1, KeyState::actions[0]);
    canvas->processKeyEvent();
    EXPECT_EQ(0, KeyState::actions[0]);
    EXPECT_EQ(1, KeyState::anyKey);  // only the clears reset it
}

TEST_F(GameCanvas, KeysSetTheirActionFlags)
{
    struct Case {
        int32_t code;
        std::vector<int> flags;  // actions whose flag the press sets
    } cases[] = {
        {kUp, {0}},
        {kFire, {4}},
        {-2, {16}},
        {-3, {17}},
        {-4, {13}},
        {10003, {}},
        {kNoAction, {}},
        // Escape, Backspace and Pause, without actions of their own, are the right soft key.
        {27, {10}},
        {8, {10}},
        {19, {10}},
    };
    for (const Case& c : cases) {
        resetKeyState();
        KeyState::actions[16] = KeyState::actions[17] = 0;
        canvas->keyPressed(c.code);
        canvas->processKeyEvent();
        std::vector<int> set;
        for (int a = 0; a < KeyState::kActions; ++a) {
            if (KeyState::actions[a]) {
                set.push_back(a);
            }
        }
        EXPECT_EQ(c.flags, set) << c.code;
        EXPECT_EQ(c.code, KeyState::lastKeyCode);
        EXPECT_EQ(1, KeyState::anyKey);
    }
    // A back key bound to an action keeps that action.
    DRef<DintArray2d> bindings = newRef<DintArray2d>(5);
    DRef<DintArray> fire = newRef<DintArray>(1);
    fire->at(0) = 8;
    bindings->setRow(4, fire);
    canvas->setKeyMapping(0, bindings);
    canvas->resetKeyMapping(0);
    resetKeyState();
    canvas->keyPressed(8);
    canvas->processKeyEvent();
    EXPECT_EQ((std::vector<int> {1, 0}), (std::vector<int> {KeyState::actions[4], KeyState::actions[10]}));
}

TEST_F(GameCanvas, ResetsKeepWhatTheyMust)
{
    canvas->keyPressed(-2);
    canvas->processKeyEvent();
    canvas->keyPressed(kFire);
    KeyState::pointerPressed = 1;
    resetKeyState();
    EXPECT_EQ(0, KeyState::lastKeyCode);
    EXPECT_EQ(0, KeyState::actions[0]);
    EXPECT_EQ(1, KeyState::actions[16]);
    EXPECT_EQ(1, KeyState::pointerPressed);
    EXPECT_EQ(0, ScreenCanvas::queuedEvents());

    canvas->keyPressed(kFire);
    canvas->processKeyEvent();
    clearKeyFlags();
    EXPECT_EQ(0, KeyState::actions[4] + KeyState::actions[16] + KeyState::anyKey + KeyState::pointerPressed);
    EXPECT_EQ(kFire, KeyState::lastKeyCode);
}

TEST_F(GameCanvas, PointerRules)
{
    canvas->keyPressed(kFire);
    canvas->processKeyEvent();
    canvas->pointerPressed(10, 20);
    EXPECT_EQ(0, KeyState::actions[4]);  // accepted pointer events clear the key flags
    EXPECT_EQ(1, KeyState::pointerPressed);
    canvas->pointerPressed(30, 40);  // no second press without a release
    EXPECT_EQ(10, KeyState::pointerX);
    canvas->pointerDragged(241, 50);  // beyond the screen's width
    EXPECT_EQ(0, KeyState::pointerDragged);
    canvas->pointerDragged(15, 25);
    EXPECT_EQ((std::vector<int> {15, 25, 10, 20, 1}),
        (std::vector<int> {KeyState::pointerX, KeyState::pointerY, KeyState::previousX, KeyState::previousY,
            KeyState::pointerDragged}));
    EXPECT_TRUE(pointerInRect(15, 25, 30, 30));
    EXPECT_TRUE(pointerInRect(0, 0, 15, 25));
    EXPECT_FALSE(pointerInRect(16, 0, 30, 30));
    canvas->processKeyEvent();  // a frame saw the press: its release counts at once
    canvas->pointerReleased(17, 27);
    EXPECT_EQ(0, KeyState::pointerPressed + KeyState::pointerDragged);
    EXPECT_EQ(17, KeyState::pointerX);
    canvas->pointerReleased(1, 1);  // nothing was pressed
    EXPECT_EQ(17, KeyState::pointerX);
    canvas->pointerMoved(5, 6);
    EXPECT_EQ(5, KeyState::hoverX);
    canvas->pointerMoved(-1, 6);
    EXPECT_EQ(5, KeyState::hoverX);
    canvas->pointerDragged(30, 30);  // not pressed
    EXPECT_EQ(17, KeyState::pointerX);
}

TEST_F(GameCanvas, EveryPressIsSeenByTheNextFrameThenItsRelease)
{
    // Pressed and released between two frames: the next frame sees the
    // press where it was, the one after it the release.
    canvas->pointerPressed(10, 20);
    canvas->pointerReleased(12, 22);
    EXPECT_EQ(1, KeyState::pointerPressed);
    canvas->processKeyEvent();
    EXPECT_EQ((std::vector<int> {1, 10, 20}),
        (std::vector<int> {KeyState::pointerPressed, KeyState::pointerX, KeyState::pointerY}));
    canvas->processKeyEvent();
    EXPECT_EQ((std::vector<int> {0, 12, 22}),
        (std::vector<int> {KeyState::pointerPressed, KeyState::pointerX, KeyState::pointerY}));

    // Two taps within one frame are one: the second press finds the first still down.
    canvas->pointerPressed(30, 30);
    canvas->pointerReleased(30, 30);
    canvas->pointerPressed(50, 50);
    canvas->pointerReleased(50, 50);
    canvas->processKeyEvent();
    EXPECT_EQ((std::vector<int> {1, 30}), (std::vector<int> {KeyState::pointerPressed, KeyState::pointerX}));
    canvas->processKeyEvent();
    EXPECT_EQ(0, KeyState::pointerPressed);

    // A frame that takes the press (as the letter keyboard does) lets the
    // next quick tap in, and the held release of the first does not end it.
    canvas->pointerPressed(60, 60);
    canvas->pointerReleased(60, 60);
    canvas->processKeyEvent();
    KeyState::pointerPressed = 0;
    canvas->pointerPressed(70, 70);
    canvas->pointerReleased(70, 70);
    canvas->processKeyEvent();
    EXPECT_EQ((std::vector<int> {1, 70}), (std::vector<int> {KeyState::pointerPressed, KeyState::pointerX}));
    canvas->processKeyEvent();
    EXPECT_EQ(0, KeyState::pointerPressed);

    // A key event of the same frame is taken as usual.
    canvas->pointerPressed(80, 80);
    canvas->pointerReleased(80, 80);
    canvas->keyPressed(kFire);
    canvas->processKeyEvent();
    EXPECT_EQ((std::vector<int> {1, 1}), (std::vector<int> {KeyState::pointerPressed, KeyState::actions[4]}));
}

TEST_F(GameCanvas, KeySequenceYieldsItsNumbers)
{
    KeyState::sequence = newRef<DintArray>(9);
    const int32_t codes[] = {kUp, kUp, 56, 52};
    for (int i = 0; i < 4; ++i) {
        KeyState::sequence->at(i) = codes[i];
    }
    KeyState::sequencePosition = 0;
    KeyState::sequenceCompleted = 0;
    auto press = [&](int32_t code) {
        canvas->keyPressed(code);
        canvas->processKeyEvent();
    };
    press(kUp);
    press(kFire);  // breaks the sequence, still a game key
    EXPECT_EQ(0, KeyState::sequencePosition);
    EXPECT_EQ(1, KeyState::actions[4]);
    clearKeyFlags();
    for (int32_t code : {kUp, kUp, 56, 52}) {
        press(code);
    }
    EXPECT_EQ(4, KeyState::sequencePosition);
    clearKeyFlags();
    for (int32_t digit : {1, 2, 3, 4, 5}) {
        press(48 + digit);
        EXPECT_EQ(0, KeyState::actions[5] + KeyState::actions[0]);  // digits reach no action
    }
    EXPECT_EQ(1, KeyState::sequenceCompleted);
    EXPECT_EQ(12, KeyState::sequenceLevel);
    EXPECT_EQ(345, KeyState::sequenceAmount);
    EXPECT_EQ(0, KeyState::sequencePosition);
}

}  // namespace
