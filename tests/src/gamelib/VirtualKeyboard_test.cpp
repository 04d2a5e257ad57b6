// The letter keyboard: typing from device keys, moving over the grid, the
// OK and delete cells, the name limit, the soft keys, taps and the
// underscore's place, under a fake clock with what a game hands the keyboard.
#include "src/gamelib/VirtualKeyboard.h"

#include "FakeGame.h"

namespace {

using namespace gltest;

constexpr uint32_t kSoftKeyColour = 0x00FC00, kWhite = 0xF8FCF8;

std::vector<FontGlyph> glyphs()
{
    std::vector<FontGlyph> list {{"A", 9}, {"B", 10}};
    for (char c = 'C'; c <= 'Z'; ++c) {
        list.push_back({std::string(1, c), 8});
    }
    list.push_back({"-", 8});
    list.push_back({"<", 8});
    return list;
}

// A 240 x 320 screen; panel pieces 30, 150 and 20 high, so the panel starts
// at 60 and the grid at (57, 90) with cells of 21 x 19.
class LetterKeyboard : public GameScreenTest {
protected:
    void SetUp() override
    {
        GameScreenTest::SetUp();
        std::map<std::string, Bytes> files = fontFiles("f", 12, glyphs(), 0x000000);
        files["img/input_top.png"] = solidPalettePng(240, 30, 0x808080);
        files["img/input_midd.png"] = solidPalettePng(240, 150, 0x909090);
        files["img/input_bot.png"] = solidPalettePng(240, 20, 0x808080);
        mount(files);
        font = newRef<ImageFont>();
        font->load(str("/f"), false);
        fonts->useEverywhere(font);
        menu = softKeySet(40, 20, kSoftKeyColour);
        keyboard = newRef<VirtualKeyboard>(
            240, 320, fonts, VirtualKeyboard::FromGame {texts, menu, [this] { return profiles; }});
        keyboard->layout();
        screen = DImage::createMutableImage(240, 320);
        g = screen->getGraphics();
    }
    void paint()
    {
        g->setColor(int32_t(kWhite));
        g->fillRect(0, 0, 240, 320);
        keyboard->paint(g, nullptr);
    }
    uint32_t pixel(int x, int y)
    {
        DRef<DintArray> px(new DintArray(1));
        screen->getRGB(px, 0, 1, x, y, 1, 1);
        return static_cast<uint32_t>(px->at(0)) & 0xF8FCF8;
    }
    void key(int32_t code, int32_t action = -1)
    {
        press(code, action);
        keyboard->handleInput(keys);
    }
    std::string name() const { return narrow(keyboard->name); }

    DRef<ImageFont> font;
    DRef<VirtualKeyboard> keyboard;
    DRef<DImage> screen;
    DRef<DGraphics> g;
};

TEST_F(LetterKeyboard, DeviceKeysTypeLettersOfTheAlphabetOnly)
{
    for (int32_t code : {66, 79, 66}) {
        key(code);
    }
    EXPECT_EQ("BOB", name());
    key('a');
    EXPECT_EQ("BOBA", name());
    key('7');
    key('!');
    key(0x00E9);  // upper-cases outside the alphabet
    EXPECT_EQ("BOBA", name());
    key(' ');
    key('-');
    EXPECT_EQ("BOBA -", name());
    EXPECT_EQ(0, keys.anyKey);
}

TEST_F(LetterKeyboard, MovesWrapAtTheEdges)
{
    struct Step {
        int32_t action, row, column, index;
    };
    const Step steps[] = {
        {kActionLeft, 0, 5, 5},  // from column 0 to the row's last
        {kActionRight, 0, 0, 0},  // and back
        {kActionUp, 4, 0, 24},  // from row 0 to the last, column kept
        {kActionLeft, 4, 5, 29},  // the last row's cells end with delete
        {kActionDown, 0, 5, 5},  // past the last row to row 0
        {kActionUp, 4, 5, 29},  // column 5 is a cell of the last row
    };
    for (const Step& s : steps) {
        key(0, s.action);
        EXPECT_EQ(s.row, keyboard->selectedRow);
        EXPECT_EQ(s.column, keyboard->selectedColumn);
        EXPECT_EQ(s.index, keyboard->selectedIndex);
    }
    // A last row of fewer cells than columns (an alphabet of 21 letters has
    // 3 letters, OK and delete there): the column is lowered on arrival.
    keyboard->alphabet = str("ABCDEFGHIJKLMNOPQRSTU");
    keyboard->rows = 4;
    keyboard->lastRowCells = 5;
    keyboard->selectedRow = 0;
    keyboard->selectedColumn = 5;
    key(0, kActionUp);
    EXPECT_EQ(3, keyboard->selectedRow);
    EXPECT_EQ(4, keyboard->selectedColumn);
    key(0, kActionRight);
    EXPECT_EQ(0, keyboard->selectedColumn);
    key(0, kActionLeft);
    EXPECT_EQ(4, keyboard->selectedColumn);
    keyboard->selectedRow = 2;
    keyboard->selectedColumn = 5;
    key(0, kActionDown);
    EXPECT_EQ(3, keyboard->selectedRow);
    EXPECT_EQ(4, keyboard->selectedColumn);
}

TEST_F(LetterKeyboard, FireTypesAndConfirmsAndDeletes)
{
    auto fireOn = [&](int32_t row, int32_t column) {
        keyboard->selectedRow = row;
        keyboard->selectedColumn = column;
        keyboard->selectedIndex = row * 6 + column;
        key(53, kActionFire);
    };
    fireOn(4, 4);  // OK on an empty name
    fireOn(4, 5);  // delete on an empty name
    key(KEY_SOFT_LEFT, kActionSoftLeft);
    key(platform::kKeyReturn);
    EXPECT_EQ(0, keyboard->done);
    EXPECT_EQ("", name());
    fireOn(0, 1);
    fireOn(4, 1);
    EXPECT_EQ("BZ", name());
    fireOn(4, 5);
    EXPECT_EQ("B", name());
    EXPECT_EQ(0, keyboard->done);
    fireOn(4, 4);
    EXPECT_EQ(1, keyboard->done);
    // Soft left and Enter confirm a name too.
    for (int32_t code : {int32_t(KEY_SOFT_LEFT), int32_t(platform::kKeyReturn), 10}) {
        keyboard->done = 0;
        key(code, code == KEY_SOFT_LEFT ? kActionSoftLeft : -1);
        EXPECT_EQ(1, keyboard->done) << code;
    }
}

TEST_F(LetterKeyboard, TheNameLimitStopsLettersButNotOkOrDelete)
{
    keyboard->nameLimit = 10;
    for (int i = 0; i < 12; ++i) {
        key('A' + i);
    }
    EXPECT_EQ("ABCDEFGHIJ", name());
    keyboard->selectedIndex = 3;
    key(53, kActionFire);
    EXPECT_EQ("ABCDEFGHIJ", name());
    keyboard->selectedRow = 4;
    keyboard->selectedColumn = 5;
    keyboard->selectedIndex = 29;
    key(53, kActionFire);
    EXPECT_EQ("ABCDEFGHI", name());
    keyboard->selectedColumn = 4;
    keyboard->selectedIndex = 28;
    key(53, kActionFire);
    EXPECT_EQ(1, keyboard->done);
}

TEST_F(LetterKeyboard, BackNeedsAProfile)
{
    key(KEY_SOFT_RIGHT, kActionSoftRight);
    EXPECT_EQ(0, keyboard->back);
    paint();
    EXPECT_EQ(kSoftKeyColour, pixel(1, 319));
    EXPECT_EQ(kWhite, pixel(238, 319)) << "no BACK key drawn";
    // A tap on the right soft key is a soft-right press, still refused.
    tap(235, 315);
    keyboard->handleInput(keys);
    EXPECT_EQ(0, keyboard->back);

    profiles = 1;
    key(KEY_SOFT_RIGHT, kActionSoftRight);
    EXPECT_EQ(1, keyboard->back);
    paint();
    EXPECT_EQ(kSoftKeyColour, pixel(238, 319));
}

TEST_F(LetterKeyboard, BackspaceRemovesTheLastLetterAndIsNoWayBack)
{
    // The canvas gives Backspace the right soft key's action, as it does Escape.
    profiles = 1;
    key('A');
    key('B');
    key(kBackspaceKey, kActionSoftRight);
    EXPECT_EQ("A", name());
    key(kBackspaceKey, kActionSoftRight);
    key(kBackspaceKey, kActionSoftRight);
    EXPECT_EQ("", name());
    EXPECT_EQ(0, keyboard->back);
    key(kEscapeKey, kActionSoftRight);
    EXPECT_EQ(1, keyboard->back);
}

TEST_F(LetterKeyboard, EveryTapTypesItsCellOnceHoweverSoonAfterTheLast)
{
    paint();  // the grid's extent is known after a paint
    ASSERT_EQ(126, keyboard->gridWidth);
    ASSERT_EQ(95, keyboard->gridHeight);
    const int32_t zx = 57 + 21 + 5, zy = 90 + 4 * 19 + 5;
    tap(zx, zy);
    keyboard->handleInput(keys);
    EXPECT_EQ(25, keyboard->selectedIndex);
    EXPECT_EQ("Z", name());
    EXPECT_EQ(0, keys.pointerPressed);
    // The pointer still down is no second tap; a new one in the same
    // millisecond is.
    keyboard->handleInput(keys);
    EXPECT_EQ("Z", name());
    tap(zx, zy);
    keyboard->handleInput(keys);
    EXPECT_EQ("ZZ", name());
    // A tap on the left soft key confirms the name.
    tap(3, 318);
    keyboard->handleInput(keys);
    EXPECT_EQ(1, keyboard->done);
}

TEST_F(LetterKeyboard, TheUnderscoreFollowsTheName)
{
    keyboard->name = str("AB");  // advances 9 and 10, no spacing
    clock.advance(VirtualKeyboard::kBlink + 1);
    paint();
    ASSERT_EQ(1, keyboard->underscoreVisible);
    const int32_t x = ((19 + 240) >> 1) + 2;
    const int32_t y = keyboard->nameY + font->getHeight();
    EXPECT_EQ(60 + 30 + 150 - 1 - 12, keyboard->nameY);
    const uint32_t underscore = 0xCCCCCC & 0xF8FCF8;
    for (int32_t row : {y, y + 1}) {
        EXPECT_NE(underscore, pixel(x - 1, row));
        EXPECT_EQ(underscore, pixel(x, row));
        EXPECT_EQ(underscore, pixel(x + 5, row));  // "A" is 9 wide: 5 pixels more
        EXPECT_NE(underscore, pixel(x + 6, row));
    }
    // Hidden again after the next half second.
    clock.advance(VirtualKeyboard::kBlink + 1);
    paint();
    EXPECT_NE(underscore, pixel(x, y));
}

class LetterKeyboardScreen : public DefaultDataTest {};

TEST_F(LetterKeyboardScreen, PaintsFromTheDefaultData)
{
    DRef<DGraphics> g = start(240, 320);
    DRef<VirtualKeyboard> keyboard(
        new VirtualKeyboard(240, 320, fonts, VirtualKeyboard::FromGame {game->strings, game->menu, [] { return 0; }}));
    keyboard->nameLimit = 10;
    keyboard->layout();
    keyboard->name = str("ABC");
    keyboard->selectedIndex = 13;
    keyboard->selectedRow = 2;
    keyboard->selectedColumn = 1;
    keyboard->underscoreVisible = 1;
    keyboard->paint(g, background());
    // The grid lies inside the panel's middle piece, the name below it.
    EXPECT_GE(keyboard->gridY, keyboard->panelY);
    EXPECT_LE(keyboard->gridY + keyboard->gridHeight, keyboard->nameY);
    EXPECT_LE(keyboard->nameY, keyboard->panelY + keyboard->panelHeight);
    save("letterkeyboard-240x320");
}

}  // namespace
