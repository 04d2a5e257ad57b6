/*
 * Puts an on-screen keyboard on a 240 x 320 screen, steps the engine by hand and checks where the
 * keys land and what they type. The helpers turn a key's id or code into pointer or device input,
 * which the engine reads in the frames they run. Text ends up in the keyboard's text box, and
 * enter events reach the log through the action queue that a frame drains. The own-look test
 * builds its keyboard itself, because build() makes the default look.
 */
#include "projects/guilib/GUIVirtualKeyboard.h"

#include "tests/projects/guilib/GuiFixture.h"
#include "tests/support/Raises.h"

namespace {

// Counts and positions below rest on these 26 letters: backspace and OK bring the keys to 28, and
// a letter's index is its distance from 'A'.
const char16_t kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";

class KeyboardTest : public GuiTest {
protected:
    DRef<GUIWidget> screen;
    DRef<GUIVirtualKeyboard> keyboard;
    DRef<GUITextBox> box;

    void SetUp() override
    {
        // The base set-up goes first because it installs the fake clock and hands the engine this
        // test's input before the engine is used here.
        GuiTest::SetUp();
        engine()->setDefaultImageFont(newRef<FixedFont>());
        screen = widget(1, 0, 0, 240, 320);
    }
    // A default-look keyboard whose key area is width x height, at 0, 100.
    void build(int32_t width, int32_t height, bool hideOk = false)
    {
        keyboard = newRef<GUIVirtualKeyboard>(9, true);
        keyboard->setKeys(DString::fromLiteral(kLetters));
        if (hideOk) {
            keyboard->okKey->setState(GUI_STATE_VISIBLE, false);
        }
        keyboard->setBounds(0, 100, width, height + 10);
        keyboard->setClientRect(0, 0, width, height + 10, false);
        box = keyboard->getTextBox();
        screen->addChild(keyboard);
        watch(box, {GUI_EVENT_ENTER});
        engine()->pushScreen(screen);
        frame();
        frame();
    }
    std::string typed() const { return box->getTypedText()->toPlatformText(); }
    void tapKey(int32_t id)
    {
        DRef<GUIWidget> key = keyboard->findKey(id);
        // A failed ASSERT returns from this helper alone, so the test is marked failed but the
        // caller goes on to its next step.
        ASSERT_TRUE(key);
        GUIRect r = key->rectToScreen({0, 0, key->bounds.width, key->bounds.height});
        // In a 240 x 120 area 'A' covers 30 x 30 pixels from 0, 100 and is pressed at 15, 115.
        press(r.x + r.width / 2, r.y + r.height / 2);
        frame();
        lift();
        frame();
        frame();
    }
    // A key of the device: its action's flag (none: -1), the any-key flag and its code.
    void deviceKey(int32_t action, int32_t code)
    {
        // A held key acts again after more than 200 ms, so a step of 300 ms keeps the next key
        // from falling within the delay of the one before.
        clock.advance(300);
        input.setAction(action, 1);
        input.anyKey = 1;
        input.lastKeyCode = code;
        frame();
        input.setAction(action, 0);
        frame();
    }
};

// rowStart is half the width that the columns leave over: 9 columns of 22 fill 198 of 200 pixels
// and start at 1, while 8 columns of 23 fill 184 and start at 8.
struct CellCase {
    int32_t width, height;
    bool hideOk;
    int32_t cellWidth, cellHeight, columns, rowStart;
};

class KeyboardCells : public KeyboardTest, public ::testing::WithParamInterface<CellCase> {};

TEST_P(KeyboardCells, KeysFillTheAreaInCellsAsSquareAsTheyCanBe)
{
    const CellCase c = GetParam();
    build(c.width, c.height, c.hideOk);
    DRef<GUIWidget> grid = keyboard->getFirstPartWidget();
    EXPECT_EQ(grid->client.width, c.width);
    EXPECT_EQ(grid->client.height, c.height);
    DRef<DVector> keys = grid->getChildren(0);
    ASSERT_EQ(keys->size(), 28);
    // Keys run row by row: with 8 columns of 30 x 30, index 9 is in column 1 of row 1, at 30, 30.
    for (int32_t i = 0; i < keys->size(); ++i) {
        auto* key = static_cast<GUIWidget*>(keys->elementAt(i));
        EXPECT_EQ(key->bounds.x, c.rowStart + (i % c.columns) * c.cellWidth) << i;
        EXPECT_EQ(key->bounds.y, (i / c.columns) * c.cellHeight) << i;
        EXPECT_EQ(key->bounds.width, c.cellWidth);
        EXPECT_EQ(key->bounds.height, c.cellHeight);
    }
    EXPECT_EQ(keyboard->okKey->id, GUIVirtualKeyboard::OK_KEY_ID);
    EXPECT_EQ(keyboard->findKey('A')->getText()->defaultAlignment, 10);
    EXPECT_EQ(box->getText()->defaultAlignment, 10);
    EXPECT_EQ(keys->elementAt(26), keyboard->backspaceKey.get());
    // The text box spans the keyboard below the keys.
    GUIRect b = box->rectToScreen({0, 0, box->bounds.width, box->bounds.height});
    EXPECT_EQ(b.y, 100 + c.height);
    EXPECT_EQ(b.width, c.width);
}

// A hidden OK key is left out when the cells are chosen (27 keys instead of
// 28 change the choice in a 200 x 90 area) but still gets a cell.
INSTANTIATE_TEST_SUITE_P(Areas, KeyboardCells,
    ::testing::Values(CellCase {240, 120, false, 30, 30, 8, 0}, CellCase {240, 200, false, 40, 40, 6, 0},
        CellCase {200, 90, false, 22, 22, 9, 1}, CellCase {200, 90, true, 23, 22, 8, 8}));

TEST_F(KeyboardTest, AnAreaNarrowerThanFourPixelsPlacesNoKeys)
{
    build(3, 50);
    EXPECT_EQ(keyboard->findKey('A')->bounds.width, 0);
    EXPECT_FALSE(keyboard->layoutNeeded);
}

TEST_F(KeyboardTest, TappedKeysTypeIntoTheTextBoxAndOkSendsEnter)
{
    build(240, 120);
    box->minLengthForEnter = 3;
    tapKey('C');
    tapKey('A');
    tapKey('B');
    EXPECT_EQ(typed(), "CAB");
    tapKey(GUIVirtualKeyboard::BACKSPACE_KEY_ID);
    EXPECT_EQ(typed(), "CA");
    tapKey(GUIVirtualKeyboard::OK_KEY_ID);
    EXPECT_TRUE(log.empty());  // shorter than the minimum
    tapKey('T');
    tapKey(GUIVirtualKeyboard::OK_KEY_ID);
    // The text box has id -1, and 512 is GUI_EVENT_ENTER, the one kind being watched.
    EXPECT_EQ(log, std::vector<std::string>({"-1:512"}));
    EXPECT_EQ(typed(), "CAT");
    // The tapped key took the focus.
    EXPECT_EQ(keyboard->getFirstPartWidget()->focusedChild->id, GUIVirtualKeyboard::OK_KEY_ID);
}

TEST_F(KeyboardTest, DeviceKeysOnTheKeyboardAreTypedAndDirectionKeysMoveOverTheGrid)
{
    build(240, 120);
    // A lower-case key of an upper-case keyboard: its own code is typed.
    deviceKey(-1, 'c');
    EXPECT_EQ(typed(), "c");
    deviceKey(-1, 'Q');
    EXPECT_EQ(typed(), "cQ");
    // Keys that are not on it, and special keys, type nothing.
    deviceKey(-1, '1');
    deviceKey(-1, kHandheldSoftLeftKey);
    EXPECT_EQ(typed(), "cQ");
    // From the first key: right, then down a row, then fire types it.
    EXPECT_EQ(keyboard->getFirstPartWidget()->focusedChild->id, 'A');
    // 'A' has index 0, right leads to 1, and one row of 8 further down is 9, which is 'J'.
    deviceKey(kActionRight, 0);
    deviceKey(kActionDown, 0);
    EXPECT_EQ(keyboard->getFirstPartWidget()->focusedChild->id, 'J');
    deviceKey(kActionFire, 0);
    EXPECT_EQ(typed(), "cQJ");
}

TEST_F(KeyboardTest, NewKeysReplaceTheOldOnesAndTheHighlightColourReachesEveryKey)
{
    build(240, 120);
    int32_t before = engine()->registeredCount();
    keyboard->setKeys(DString::fromLiteral(u"XYZ"));
    frame();
    // The replaced letters leave the registry, while backspace and OK add nothing to the count
    // when the keys are set again.
    EXPECT_EQ(engine()->registeredCount(), before - 26 + 3);
    EXPECT_FALSE(keyboard->findKey('A'));
    EXPECT_TRUE(keyboard->findKey('Y'));
    keyboard->setHighlightColour(0x00FF00);
    auto rect = dynamicRefCast<GUIAnimation>(
        keyboard->findKey('Z')->findAnimation(GUI_SLOT_BACKGROUND, 0x7FFFFFFF, GUI_STATE_FOCUSED));
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->colour & 0xFFFFFF, 0x00FF00);
    deviceKey(-1, 'a');
    EXPECT_EQ(typed(), "");
}

TEST_F(KeyboardTest, OwnLookIsSizedByItsDrawablesAndNeedsThem)
{
    DRef<FakeImageSet> images = newRef<FakeImageSet>();
    // The drawable names its entry by index in the shared set, so the entry is pushed first and
    // the last index is then the new one.
    auto anim = [&](int32_t w, int32_t h) {
        FakeImageSet::Anim a;
        a.width = w;
        a.height = h;
        images->anims.push_back(a);
        return newRef<GUIAnimation>(images, int32_t(images->anims.size()) - 1, false);
    };
    keyboard = newRef<GUIVirtualKeyboard>(9, false);
    keyboard->setKeys(DString::fromLiteral(u"ABCDEFG"));
    screen->addChild(keyboard);
    engine()->pushScreen(screen);
    // Without drawables the first frame raises, and the same keyboard is then given its looks and
    // used further.
    testsupport::expectRaises<DNullPointerException>([&] { frame(); });
    keyboard->background = anim(100, 50);
    keyboard->secondBackground = anim(100, 20);
    keyboard->characterKeyLook = {anim(20, 20), anim(20, 20), anim(20, 20)};
    keyboard->backspaceKeyLook = {anim(30, 20), nullptr, nullptr};
    keyboard->okKeyLook = {anim(25, 20), nullptr, nullptr};
    keyboard->setKeys(DString::fromLiteral(u"ABCDEFG"));
    frame();
    EXPECT_EQ(keyboard->bounds.width, 100);
    EXPECT_EQ(keyboard->bounds.height, 70);
    // Five 20-pixel columns centred in 100; rows centred in 50 (5 pixels spare).
    EXPECT_EQ(keyboard->findKey('A')->bounds.y, 5);
    // 'F' has index 5 and so begins the second row, at y 5 + 20 = 25.
    EXPECT_EQ(keyboard->findKey('F')->bounds.x, 0);
    EXPECT_EQ(keyboard->findKey('F')->bounds.y, 25);
    // Backspace in the bottom right corner of the key area, OK left of it.
    EXPECT_EQ(keyboard->backspaceKey->bounds.x, 70);
    EXPECT_EQ(keyboard->backspaceKey->bounds.y, 35);
    // Backspace is 30 wide and starts at 100 - 30 = 70; OK is 25 wide and ends there, so it starts
    // at 45.
    EXPECT_EQ(keyboard->okKey->bounds.x, 45);
}

}  // namespace
