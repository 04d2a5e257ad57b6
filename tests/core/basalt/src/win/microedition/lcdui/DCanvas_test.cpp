/*
 * Checks how canvases translate and name keys, how a display shows and hides them, and how they
 * get their size and image from a display service. A canvas or display can be constructed only
 * while a current application exists, so the application is made first and let go last. Most tests
 * run without a display service; FakeScreen installs one for its own lifetime. The current
 * application, the remap tables, the device facts and the late-bound library are global, so the
 * tests that change them put them back for the next one.
 */
#include "basalt/src/win/microedition/lcdui/DCanvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"
#include "basalt/src/razterizer/microedition/lcdui/DImageRaz.h"
#include "basalt/src/win/microedition/lcdui/DDisplay.h"
#include "basalt/src/win/microedition/lcdui/DisplayService.h"
#include "basalt/src/win/microedition/midlet/KeyRemap.h"
#include "basalt/src/win/microedition/midlet/LateBound.h"
#include "platform/Device.h"
#include "tests/support/BareApp.h"

namespace {

using testsupport::BareApp;

// An application with its display and no engine: canvases are 0 x 0 and
// have no image, which the key map does not need.
class CanvasTest : public ::testing::Test {
protected:
    // The order matters: with no current application the constructors of the display and the
    // canvas raise, as the last test in this file shows.
    void SetUp() override
    {
        app = newRef<BareApp>();
        display = newRef<DDisplay>();
        canvas = newRef<DGameCanvas>();
    }
    // The application and the global currentApplication hold references of their own, so dropping
    // the members alone would not clear them. The app member goes last because app->display is
    // reached through it. A currentApplication left behind would fail CanvasWithoutApplication.
    void TearDown() override
    {
        canvas.release();
        display.release();
        app->display.release();
        DMIDlet::currentApplication.release();
        app.release();
    }
    DRef<DMIDlet> app;
    DRef<DDisplay> display;
    DRef<DGameCanvas> canvas;
};

DRef<DintArray> ints(std::initializer_list<int32_t> values)
{
    DRef<DintArray> a = newRef<DintArray>(static_cast<int32_t>(values.size()));
    int32_t i = 0;
    for (int32_t v : values) {
        a->at(i++) = v;
    }
    return a;
}

// A null array becomes the single value -999, so a comparison fails with a readable message and
// null stays distinct from an empty array.
std::vector<int32_t> toVector(const DRef<DintArray>& a)
{
    return a ? std::vector<int32_t>(a->data(), a->data() + a->size()) : std::vector<int32_t> {-999};
}

TEST_F(CanvasTest, DefaultKeyMap)
{
    // Pairs of key code and expected action. Several codes may share an action, as 53, 10002, 10
    // and 13 share 4, and -1 is the answer for a code without one, such as 112.
    const int32_t cases[][2] = {{53, 4}, {10002, 4}, {10, 4}, {13, 4}, {-2, 16}, {-3, 17}, {-4, 13}, {112, -1}, {50, 0},
        {38, 0}, {49, 5}, {10000, 9}, {10003, 12}};
    for (auto [code, action] : cases) {
        EXPECT_EQ(action, canvas->getGameAction(code)) << code;
    }
}

TEST_F(CanvasTest, BindingsReplaceTheDefaultKeysOfTheirActions)
{
    // The row index is the action and the row lists its key codes, so row 0 binds 104 to action 0
    // and row 4 binds 101 to action 4. Rows 1 to 3 stay null.
    DRef<DintArray2d> b = newRef<DintArray2d>(5);
    b->setRow(0, ints({104, -1}));
    b->setRow(4, ints({101, -1}));
    canvas->setKeyMapping(1, b);
    // Not the active set yet: nothing changes.
    EXPECT_EQ(0, canvas->getGameAction(50));
    EXPECT_EQ(-1, canvas->getGameAction(104));
    // Makes set 1 the active one, and only now do its bindings count.
    canvas->resetKeyMapping(1);
    // Actions 0 and 4 lose their default keys, so 50, 38 and 53 give -1. Action 1 has a null row
    // and action 5 lies beyond the five rows, so 40 and 49 keep their defaults. The -1 in the rows
    // is bound like another code: it stands in both, and the later row wins with 4.
    const int32_t cases[][2] = {{104, 0}, {101, 4}, {50, -1}, {38, -1}, {53, -1}, {49, 5}, {-1, 4}, {40, 1}};
    for (auto [code, action] : cases) {
        EXPECT_EQ(action, canvas->getGameAction(code)) << code;
    }
    // Changing the active set rebuilds at once; removing it restores the defaults.
    b = newRef<DintArray2d>(1);
    // An empty row differs from a null one: it takes the default keys from action 0 and gives none
    // back, so 50 has no action. Row 4 is gone from the new set, so 53 is back at action 4.
    b->setRow(0, newRef<DintArray>(0));
    canvas->setKeyMapping(1, b);
    EXPECT_EQ(-1, canvas->getGameAction(50));
    EXPECT_EQ(4, canvas->getGameAction(53));
    canvas->setKeyMapping(1, nullptr);
    EXPECT_EQ(0, canvas->getGameAction(50));
}

TEST_F(CanvasTest, KeyCodesOfTheDefaultTable)
{
    // The second argument caps the number of codes, and -1 lifts the cap. Action 4 has four codes;
    // a cap of 2 keeps the first two, in table order.
    EXPECT_EQ((std::vector<int32_t> {53, 10002, 13, 10}), toVector(DCanvas::getKeyCodes(4, -1)));
    EXPECT_EQ((std::vector<int32_t> {53, 10002}), toVector(DCanvas::getKeyCodes(4, 2)));
    EXPECT_EQ((std::vector<int32_t> {-2}), toVector(DCanvas::getKeyCodes(16, -1)));
    EXPECT_EQ((std::vector<int32_t> {50, 38, -1}), toVector(DCanvas::getKeyCodes(0, 3)));
    // An action outside the table or a cap of 0 gives a null reference, not an empty array, so
    // callers must check before they use the result.
    EXPECT_FALSE(DCanvas::getKeyCodes(18, -1));
    EXPECT_FALSE(DCanvas::getKeyCodes(-1, -1));
    EXPECT_FALSE(DCanvas::getKeyCodes(4, 0));
}

TEST_F(CanvasTest, KeyNames)
{
    // A code without a name of its own falls back to "KEY " and its decimal value, sign included,
    // as 200, 108 and -5 do.
    const std::pair<int32_t, const char16_t*> cases[] = {
        {70, u"F"},
        {97, u"Numpad1"},
        {200, u"KEY 200"},
        {10003, u"#"},
        {-5, u"KEY -5"},
        {112, u"F1"},
        {123, u"F12"},
        {48, u"0"},
        {32, u"Spacebar"},
        {145, u"Scroll Lock"},
        {10000, u"Soft L"},
        {108, u"KEY 108"},
        {91, u"Win L"},
    };
    for (auto [code, name] : cases) {
        EXPECT_EQ(std::u16string(name), std::u16string(DCanvas::getKeyName(code)->view())) << code;
    }
}

TEST_F(CanvasTest, DisplayShowsAndHidesDisplayables)
{
    // shown goes to 1 when the canvas becomes current and back to 0 when another displayable or
    // null takes its place.
    EXPECT_EQ(0, canvas->shown);
    display->setCurrent(canvas);
    EXPECT_EQ(1, canvas->shown);
    EXPECT_EQ(canvas.get(), display->getCurrent().get());
    DRef<DGameCanvas> other = newRef<DGameCanvas>();
    display->setCurrent(other);
    EXPECT_EQ(0, canvas->shown);
    display->setCurrent(nullptr);
    EXPECT_EQ(0, other->shown);
    EXPECT_FALSE(display->getCurrent());
    // Without a display service nothing is presented.
    canvas->flushGraphics();
}

// A screen of a given size that hands out raster buffers and counts presents.
class FakeScreen : public DisplayService {
public:
    // Installs itself as the global display service and keeps the previous one, which the
    // destructor puts back. It must therefore outlive the canvases that draw through it, and
    // nested instances must end in reverse order.
    FakeScreen(int32_t w, int32_t h, bool twice) : w_(w), h_(h), twice_(twice) { old_ = setDisplayService(this); }
    ~FakeScreen() { setDisplayService(old_); }
    int32_t width() const override { return w_; }
    int32_t height() const override { return h_; }
    bool scale2x() const override { return twice_; }
    void createBuffer(DCanvas& canvas, int32_t width, int32_t height) override
    {
        // The requested size is recorded so a test can check both how often and with what size a
        // canvas asked for a buffer.
        buffers.emplace_back(width, height);
        DRef<DImage> image = DImageRaz::createMutable(width, height);
        canvas.setBuffer(image, image->getGraphics());
    }
    void present() override { ++presents; }

    std::vector<std::pair<int32_t, int32_t>> buffers;
    int presents = 0;

private:
    DisplayService* old_;
    int32_t w_, h_;
    bool twice_;
};

TEST(CanvasOnAScreen, TakesItsSizeAndImageFromTheDisplayService)
{
    for (bool twice : {false, true}) {
        FakeScreen screen(240, 320, twice);
        DRef<DMIDlet> app = newRef<BareApp>();
        DRef<DDisplay> display = newRef<DDisplay>();
        EXPECT_EQ(240, display->width);
        EXPECT_EQ(320, display->height);
        {
            // The inner scope destroys the canvas before the display and the application are
            // released below.
            DRef<DGameCanvas> canvas = newRef<DGameCanvas>();
            // Doubling halves what the canvas sees, 240 x 320 becoming 120 x 160, while the
            // display itself still reports the full size.
            const int32_t w = twice ? 120 : 240, h = twice ? 160 : 320;
            EXPECT_EQ(w, canvas->getWidth());
            EXPECT_EQ(h, canvas->getHeight());
            ASSERT_EQ(1u, screen.buffers.size());
            EXPECT_EQ(std::make_pair(w, h), screen.buffers[0]);
            ASSERT_TRUE(canvas->getImage());
            EXPECT_EQ(w, canvas->getImage()->getWidth());
            EXPECT_TRUE(canvas->getGraphics());

            // Only a shown canvas of the current display is put on the screen.
            canvas->flushGraphics();
            EXPECT_EQ(0, screen.presents);
            display->setCurrent(canvas);
            canvas->flushGraphics();
            EXPECT_EQ(1, screen.presents);
            display->setCurrent(nullptr);
            canvas->flushGraphics();
            EXPECT_EQ(1, screen.presents);
        }
        display.release();
        app->display.release();
        DMIDlet::currentApplication.release();
    }
}

TEST_F(CanvasTest, InputModeHintOnlyOnVersion6WhileShown)
{
    lateBoundLibraries() = platform::loadShellLibrary();
    platform::DeviceFacts f;
    f.versionMajor = 6;
    platform::setDeviceFacts(f);
    // Plants a value the canvas does not set here, so that an untouched mode can be told from a
    // changed one.
    lateBoundLibraries().setImeMode(-1);
    canvas->setInputMode(2);
    EXPECT_EQ(-1, platform::lastImeMode());  // not shown
    display->setCurrent(canvas);
    canvas->setInputMode(2);
    // Input mode 2 arrives as 1 and mode 0 as 7. The later call under version 5 must leave that 7
    // in place.
    EXPECT_EQ(1, platform::lastImeMode());
    canvas->setInputMode(0);
    EXPECT_EQ(7, platform::lastImeMode());
    f.versionMajor = 5;
    platform::setDeviceFacts(f);
    canvas->setInputMode(2);
    EXPECT_EQ(7, platform::lastImeMode());
    platform::resetDeviceFacts();
    lateBoundLibraries() = platform::ShellLibrary {};
}

// Logs the keys the canvas's handlers receive.
class KeyLog : public DGameCanvas {
public:
    // The letter tells which handler ran and the number which code reached it after remapping, so
    // "r40" is a release of 40.
    void keyPressed(int32_t code) override { log.push_back("p" + std::to_string(code)); }
    void keyReleased(int32_t code) override { log.push_back("r" + std::to_string(code)); }
    void keyRepeated(int32_t code) override { log.push_back("t" + std::to_string(code)); }
    std::vector<std::string> log;
};

TEST_F(CanvasTest, RemappedEntryPointsGoThroughTheTableOfTheInputMode)
{
    DRef<KeyLog> keys = newRef<KeyLog>();
    const struct {
        const char* oem;
        int32_t mode;
        // A pointer to member lets one loop drive the pressed, released and repeated entry points.
        void (DCanvas::*entry)(int32_t);
        int32_t code;
        std::string received;
    } cases[] = {
        // Mode 1 has the device's table, mode 2 the arrow rotation, mode 0 none.
        {"Palm Treo Pro", 1, &DCanvas::keyPressedRemapped, 101, "p49"},
        {"Palm Treo Pro", 1, &DCanvas::keyReleasedRemapped, 37, "r40"},
        {"Palm Treo Pro", 1, &DCanvas::keyRepeatedRemapped, 66, "t35"},
        {"Palm Treo Pro", 1, &DCanvas::keyPressedRemapped, 50, "p50"},
        {"Palm Treo Pro", 2, &DCanvas::keyPressedRemapped, 38, "p37"},
        {"Palm Treo Pro", 2, &DCanvas::keyReleasedRemapped, 101, "r101"},
        {"Palm Treo Pro", 0, &DCanvas::keyPressedRemapped, 101, "p101"},
        {"", 1, &DCanvas::keyPressedRemapped, 101, "p101"},
    };
    for (const auto& c : cases) {
        // The tables are global and chosen by device name, so they are selected anew for each case
        // and set back to the empty name after the loop.
        selectKeyRemapTables(c.oem, 5);
        keys->setInputMode(c.mode);
        keys->log.clear();
        (keys.get()->*c.entry)(c.code);
        EXPECT_EQ(keys->log, std::vector<std::string>({c.received})) << c.oem << " mode " << c.mode << " " << c.code;
    }
    selectKeyRemapTables("", 5);
}

TEST(CanvasWithoutApplication, RaisesNullPointer)
{
    // Depends on earlier tests having released currentApplication; one that leaks it fails here.
    ASSERT_FALSE(DMIDlet::currentApplication);
    EXPECT_THROW(newRef<DGameCanvas>(), DExceptionBase);
    EXPECT_THROW(newRef<DDisplay>(), DExceptionBase);
    EXPECT_THROW(DDisplay::getDisplay(nullptr), DExceptionBase);
}

}  // namespace
