/*
 * Checks how a text box edits its text from key codes, limits what may be typed, repeats held keys
 * and blinks its caret. Most tests send key actions aimed at the box and compare the typed text,
 * while Enter is observed through the fixture's event log. The repeat and caret tests instead
 * advance the fake clock and run frames, since both depend on elapsed time.
 */
#include "projects/guilib/GUITextBox.h"

#include "tests/projects/guilib/GuiFixture.h"

namespace {

class TextBoxTest : public GuiTest {
protected:
    DRef<GUIWidget> screen;
    DRef<GUITextBox> box;

    void SetUp() override
    {
        GuiTest::SetUp();
        // The default font must be set before the box is created, because the box takes its height
        // from it; setBounds below passes that height back unchanged.
        engine()->setDefaultImageFont(newRef<FixedFont>());
        screen = widget(1, 0, 0, 240, 320);
        box = newRef<GUITextBox>(4);
        box->setBounds(20, 30, 120, box->bounds.height);
        screen->addChild(box);
        watch(box, {GUI_EVENT_ENTER});
        engine()->pushScreen(screen);
        frame();
    }
    // Types the codes as the keyboard does: key actions aimed at the box.
    std::string type(std::initializer_list<int32_t> codes)
    {
        // The queue is drained after each code, so every key acts on the text left by the one
        // before it.
        for (int32_t code : codes) {
            DRef<GUIAction> key = newRef<GUIAction>(GUI_ACTION_TYPE_KEY, code, nullptr, nullptr);
            key->target = box;
            engine()->handleAction(key);
            drain();
        }
        return contents();
    }
    std::string contents() const { return box->getTypedText()->toPlatformText(); }
};

TEST_F(TextBoxTest, TakesTheDefaultFontsHeightAndAFasterRepeat)
{
    EXPECT_EQ(box->bounds.height, 10);
    EXPECT_EQ(box->keyRepeatDelay, 100);
    EXPECT_EQ(contents(), "");
}

TEST_F(TextBoxTest, TypedCodesAreFilteredByTheAllowedSetAndControlCodesAreDropped)
{
    EXPECT_EQ(type({'h', 'i', ' ', 0x00E9}), "hi \xC3\xA9");
    // Backspace removes whole characters: the accented letter, two bytes in the UTF-8 result, goes
    // with one code and the space with the other.
    EXPECT_EQ(type({8, 8}), "hi");
    // Control codes other than Backspace and Enter, and negative key codes
    // (soft keys and the like), type nothing.
    EXPECT_EQ(type({0, 9, 10, 27, 127, -6, -1}), "hi");
    type({8, 8, 8});
    EXPECT_EQ(contents(), "");  // Backspace on an empty text does nothing

    box->setAllowedCharacters(DString::fromLiteral(u"abc"));
    // The set is matched without regard to case by default, yet a letter is stored as typed: B and
    // C pass against "abc", and d is dropped.
    EXPECT_EQ(type({'a', 'B', 'd', 'C'}), "aBC");
    box->caseSensitive = true;
    EXPECT_EQ(type({'B', 'b'}), "aBCb");
    box->setAllowedCharacters(nullptr);
    EXPECT_EQ(type({'Z'}), "aBCbZ");
    EXPECT_TRUE(log.empty());
    // Typed markup characters are shown as written, never read as tags.
    type({8, 8, 8, 8, 8});
    EXPECT_EQ(type({'<', 'b', '>', '&'}), "<b>&");
    EXPECT_EQ(box->getText()->source->toPlatformText(), "&lt;b&gt;&amp;");
    // A text a screen sets is typed on.
    box->setText(DString::fromLiteral(u"Ann"));
    EXPECT_EQ(type({'a'}), "Anna");
}

TEST_F(TextBoxTest, LengthLimitsKeepBackspaceAndEnterWorking)
{
    box->minLengthForEnter = 3;
    type({'a', 'b', 13});
    EXPECT_TRUE(log.empty());  // two characters: Enter fires nothing
    type({'c', 13});
    EXPECT_EQ(log, std::vector<std::string>({"4:512"}));
    log.clear();

    box->maxLength = 10;
    // Three characters plus nine would make twelve, so k and l are dropped at the limit of 10.
    EXPECT_EQ(type({'d', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'}), "abcdefghij");
    EXPECT_EQ(type({8}), "abcdefghi");
    EXPECT_EQ(type({'x', 'y'}), "abcdefghix");
    type({13});
    EXPECT_EQ(log, std::vector<std::string>({"4:512"}));
}

TEST_F(TextBoxTest, HeldKeysRepeatEveryHundredMilliseconds)
{
    box->setFocused(true);
    // A key is taken only when more than 100 ms have passed since the last one taken: 60 adds
    // nothing, 60 + 41 = 101 adds a letter, and exactly 100 does not.
    auto held = [&](int64_t ms) {
        clock.advance(ms);
        input.anyKey = 1;
        input.lastKeyCode = 'q';
        frame();
    };
    held(101);
    EXPECT_EQ(contents(), "q");
    held(60);
    EXPECT_EQ(contents(), "q");
    held(41);
    EXPECT_EQ(contents(), "qq");
    held(100);
    EXPECT_EQ(contents(), "qq");
    held(1);
    EXPECT_EQ(contents(), "qqq");
}

TEST_F(TextBoxTest, TheLineCaretBlinksEveryHalfSecondAtTheTextsEnd)
{
    installRasterImageFactory();
    DRef<DImage> surface = DImage::createMutableImage(240, 320);
    graphics = surface->getGraphics();
    box->caretColour = 0xFF0000;
    type({'a', 'b', 'c'});
    auto red = [&](int32_t x, int32_t y) {
        DRef<DintArray> px = newRef<DintArray>(1);
        surface->getRGB(px, 0, 1, x, y, 1, 1);
        // The mask drops alpha and the low bits of each colour, so a red rounded to 5 or 6 bits
        // per channel still matches.
        return (uint32_t(px->data()[0]) & 0xF8FCF8) == 0xF80000;
    };
    // The surface is cleared to black before each painting; otherwise a caret drawn earlier would
    // still be found after it is hidden.
    auto paintAll = [&] {
        graphics->setColor(0);
        graphics->fillRect(0, 0, 240, 320);
        paint();
    };
    frame();
    bool phase = box->caretPhase;
    std::vector<bool> phases;
    // Phases are compared with the starting one, so either start works. The caret flips once more
    // than 500 ms have passed: 500 keeps it, 1 more flips it, 499 keeps that, and 2 more flip it
    // back.
    for (int64_t step : {500, 1, 499, 2, 500, 1}) {
        clock.advance(step);
        frame();
        phases.push_back(box->caretPhase == phase);
    }
    EXPECT_EQ(phases, std::vector<bool>({true, false, false, true, true, false}));
    // Shown or not, whatever the focus; a line of the font's height after "abc".
    if (!box->caretPhase) {
        clock.advance(501);
        frame();
    }
    ASSERT_TRUE(box->caretPhase);
    paintAll();
    // Three characters 6 wide put the caret at x = 20 + 18. It is one pixel wide and covers y 30
    // to 39, the font's height of 10.
    EXPECT_TRUE(red(20 + 18, 30));
    EXPECT_TRUE(red(20 + 18, 39));
    EXPECT_FALSE(red(20 + 18, 40));
    EXPECT_FALSE(red(20 + 19, 35));
    clock.advance(501);
    frame();
    paintAll();
    EXPECT_FALSE(red(20 + 18, 35));
}

}  // namespace
