// Key bindings: the store's records, the defaults, the editor's steps,
// capture and taps, under a fake clock and with a string table of the test's.
#include "src/gamelib/CustomControls.h"

#include "basalt/src/win/microedition/lcdui/DCanvas.h"
#include "basalt/src/win/microedition/rms/DRecordStore.h"

#include "FakeGame.h"

#include <array>

namespace {

using namespace gltest;

using Row = std::array<int32_t, 2>;

// Each letter is 6 pixels wide in either case, so widths in the tests can be worked out by hand:
// "Right" takes 5 * 6 = 30.
std::vector<FontGlyph> letters()
{
    std::vector<FontGlyph> glyphs;
    for (char c = 'A'; c <= 'Z'; ++c) {
        glyphs.push_back({std::string(1, c), 6});
        glyphs.push_back({std::string(1, char(c - 'A' + 'a')), 6});
    }
    return glyphs;
}

class KeyBindings : public GameScreenTest {
protected:
    void SetUp() override
    {
        GameScreenTest::SetUp();
        loadFont(10, letters());  // row height 14
        // Nine names split at the semicolons, one for each action row from kActionUp to
        // kActionKey9. A test that wants other names sets them before made(), or calls loadTexts()
        // afterwards.
        text("CTRL_ACTIONS", "Up;Down;Left;Right;Fire;Key a;Key b;Key c;Key d");
        text("CTRL_DEFAULT", "Default");
    }
    // Geometry at 240 x 320: table at (15, 30), 210 wide; widest name
    // "Right" 30, so the name column is 36 and each key column 87.
    DRef<CustomControls> made(int32_t height = 320)
    {
        // The bindings are not loaded here, so a test can first prepare the store or spoil a row
        // and then call load() itself.
        DRef<CustomControls> c(new CustomControls(CustomControls::kBoardActions, fonts, texts));
        c->init(str("Varno"), 240, height);
        return c;
    }
    // The two codes are copied, so a row taken before an edit can still be compared with the row
    // after it.
    static Row row(const DRef<CustomControls>& c, int32_t r)
    {
        return {c->bindings->row(r)->at(0), c->bindings->row(r)->at(1)};
    }
    // An action without key codes gives -1 in both columns, the same value that marks an unbound
    // slot.
    static Row defaults(int32_t action)
    {
        DRef<DintArray> codes = DCanvas::getKeyCodes(action, 2);
        return codes ? Row {codes->at(0), codes->at(1)} : Row {-1, -1};
    }
    // The name is "keys_" followed by the name passed to init() in made(); the two must agree, or
    // the tests would look at another store than the editor. Passing true creates the store if it
    // is absent.
    static DRef<DRecordStore> store() { return DRecordStore::openRecordStore(str("keys_Varno"), true); }
    static void dropStore()
    {
        // Deleting a store that does not exist throws, and that is swallowed so that the helper
        // can be called in either state.
        try {
            DRecordStore::deleteRecordStore(str("keys_Varno"));
        } catch (DExceptionBase&) {
            // none yet
        }
    }
    static void addRecords(int count, int bytes)
    {
        DRef<DRecordStore> s = store();
        for (int i = 0; i < count; ++i) {
            DRef<DbyteArray> data(new DbyteArray(bytes));
            for (int k = 0; k < bytes; ++k) {
                // Only the last byte of every four is set, so each four bytes read as a big-endian
                // number: 100 for the first record, 101 for the second. Such codes stand out from
                // the defaults if a load takes them by mistake.
                data->at(k) = static_cast<int8_t>(k % 4 == 3 ? 100 + i : 0);
            }
            s->addRecord(data, 0, bytes);
        }
        s->closeRecordStore();
    }
    // A step of the editor with the key state of one frame, after the
    // repeat delay has passed.
    int32_t step(const DRef<CustomControls>& c)
    {
        // The extra millisecond matters, because a wait of exactly kStepDelay does not yet repeat
        // a held key. The key flags are left as tick() leaves them.
        clock.advance(CustomControls::kStepDelay + 1);
        return c->tick(keys);
    }
};

TEST_F(KeyBindings, AnEmptyStoreGivesTheDefaultsAndTheFirstSaveWritesNineRecords)
{
    DRef<CustomControls> c = made();
    c->load();
    for (int32_t action = kActionUp; action <= kActionKey9; ++action) {
        EXPECT_EQ(defaults(action), row(c, action)) << action;
    }
    EXPECT_EQ(nullptr, c->bindings->row(kActionKey9 + 1));
    c->save();
    DRef<DRecordStore> s = store();
    ASSERT_EQ(9, s->getNumRecords());
    for (int32_t id = 1; id <= 9; ++id) {
        // Record ids start at 1 and actions at 0, hence id - 1 for the defaults. A record holds
        // two codes of four bytes, the first column in bytes 0 to 3 and the second in bytes 4 to
        // 7.
        DRef<DbyteArray> r = s->getRecord(id);
        ASSERT_EQ(8, r->length);
        const Row expected = defaults(id - 1);
        for (int column = 0; column < 2; ++column) {
            uint32_t code = 0;
            for (int k = 0; k < 4; ++k) {
                // The cast to uint8_t keeps a negative byte from being sign-extended, which would
                // fill the higher bits with ones. An unbound -1 is read as four bytes of 0xff and
                // turns back into -1.
                code = code << 8 | uint8_t(r->at(column * 4 + k));
            }
            EXPECT_EQ(expected[size_t(column)], int32_t(code)) << id;
        }
    }
}

TEST_F(KeyBindings, ShortStoresLoadAsDefaultsAndSavingReplacesThenAdds)
{
    struct Case {
        int records, bytes;
    };
    // One store has too few records, the other has records too short for two codes. Loading is all
    // or nothing: even the five complete records of the first store are passed over for the
    // defaults.
    for (Case k : {Case {5, 8}, Case {9, 4}}) {
        dropStore();
        addRecords(k.records, k.bytes);
        DRef<CustomControls> c = made();
        // Spoiling a row first shows that load() really writes the defaults over what was in
        // memory.
        c->bindings->row(kActionRight)->at(0) = 12345;
        c->load();
        for (int32_t action = kActionUp; action <= kActionKey9; ++action) {
            EXPECT_EQ(defaults(action), row(c, action)) << k.records << " records of " << k.bytes;
        }
    }
    // The five-record store: 1..5 replaced, 6..9 added.
    dropStore();
    addRecords(5, 8);
    DRef<CustomControls> c = made();
    c->load();
    c->bindings->row(kActionKey7)->at(1) = 0x01020304;
    c->save();
    DRef<DRecordStore> s = store();
    EXPECT_EQ(9, s->getNumRecords());
    // Ids are not used again after a delete, so 10 proves that records 1 to 5 were overwritten in
    // place. Deleting them and adding nine would have left the next id at 15.
    EXPECT_EQ(10, s->getNextRecordID());
    // Byte 7 is the lowest byte of the second code, 0x04 of 0x01020304, and record 8 belongs to
    // action 7.
    EXPECT_EQ(4, s->getRecord(8)->at(7));
    // What was saved loads back.
    DRef<CustomControls> again = made();
    again->load();
    EXPECT_EQ((Row {defaults(kActionKey7)[0], 0x01020304}), row(again, kActionKey7));
    EXPECT_EQ(defaults(kActionUp), row(again, kActionUp));
}

TEST_F(KeyBindings, BindingAKeyBoundElsewhereMovesIt)
{
    DRef<CustomControls> c = made();
    c->load();
    const int32_t code = row(c, kActionUp)[0];  // the first key of "up"
    c->selectedRow = kActionFire;
    c->selectedColumn = 1;
    press(53, kActionFire);
    EXPECT_EQ(CustomControls::kStay, step(c));
    EXPECT_TRUE(c->capturing);
    // This press also carries the up action, but while capturing it is the key code that counts.
    // The code leaves its old slot at -1, so no two slots share it.
    press(code, kActionUp);
    EXPECT_EQ(CustomControls::kStay, step(c));
    EXPECT_FALSE(c->capturing);
    EXPECT_EQ(-1, row(c, kActionUp)[0]);
    EXPECT_EQ(code, row(c, kActionFire)[1]);
    // The captured press is used up, so the next tick does not take it for a command.
    EXPECT_EQ(0, keys.anyKey);
}

TEST_F(KeyBindings, SoftKeysWhileCapturingAndWhileChoosing)
{
    DRef<CustomControls> c = made();
    c->load();
    c->save();
    const Row before = row(c, kActionLeft);
    c->selectedRow = kActionLeft;
    press(53, kActionFire);
    step(c);
    ASSERT_TRUE(c->capturing);
    // Soft left is never bound and capturing goes on.
    press(KEY_SOFT_LEFT, kActionSoftLeft);
    EXPECT_EQ(CustomControls::kStay, step(c));
    EXPECT_TRUE(c->capturing);
    EXPECT_EQ(before, row(c, kActionLeft));
    // Soft right ends capturing without binding.
    press(KEY_SOFT_RIGHT, kActionSoftRight);
    EXPECT_EQ(CustomControls::kStay, step(c));
    EXPECT_FALSE(c->capturing);
    EXPECT_EQ(before, row(c, kActionLeft));
    // Choosing: an edit dropped by soft right, kept by soft left.
    c->bindings->row(kActionLeft)->at(0) = 77;
    press(KEY_SOFT_RIGHT, kActionSoftRight);
    EXPECT_EQ(CustomControls::kCancelled, step(c));
    EXPECT_EQ(before, row(c, kActionLeft));
    c->bindings->row(kActionLeft)->at(0) = 77;
    press(KEY_SOFT_LEFT, kActionSoftLeft);
    EXPECT_EQ(CustomControls::kSaved, step(c));
    // A fresh object has none of the edits in memory, so the 77 can only come from the store.
    EXPECT_EQ(77, made()->load()->row(kActionLeft)->at(0));
}

TEST_F(KeyBindings, FireOnTheButtonRows)
{
    DRef<CustomControls> c = made();
    c->load();
    c->bindings->row(kActionUp)->at(0) = 77;
    c->selectedRow = 9;  // default: the table in memory only
    press(53, kActionFire);
    EXPECT_EQ(CustomControls::kStay, step(c));
    EXPECT_EQ(defaults(kActionUp), row(c, kActionUp));
    EXPECT_FALSE(c->capturing);
    c->bindings->row(kActionUp)->at(0) = 77;
    c->selectedRow = 10;  // OK saves
    press(53, kActionFire);
    EXPECT_EQ(CustomControls::kSaved, step(c));
    // The 78 is never saved. Getting 77 back below shows both that OK wrote the store and that
    // cancel reads it again instead of setting defaults.
    c->bindings->row(kActionUp)->at(0) = 78;
    c->selectedRow = 11;  // cancel reloads
    press(53, kActionFire);
    EXPECT_EQ(CustomControls::kCancelled, step(c));
    EXPECT_EQ(77, row(c, kActionUp)[0]);
}

TEST_F(KeyBindings, AHeldKeyStepsEvery300MsAndWraps)
{
    for (int32_t height : {320, 208}) {
        DRef<CustomControls> c = made(height);
        // Rows 0 to 8 are the actions. The low screen has only the default button after them, at
        // row 9; the high one also has OK at 10 and cancel at 11.
        const int32_t last = height == 208 ? 9 : 11;  // default, else cancel
        press(52, kActionDown);  // held: the flags stay set
        // The first tick acts without any wait; only the repeats are held back by the delay.
        c->tick(keys);
        EXPECT_EQ(1, c->selectedRow);
        clock.advance(CustomControls::kStepDelay);
        c->tick(keys);
        EXPECT_EQ(1, c->selectedRow) << "300 ms or less repeat nothing";
        for (int32_t expected = 2; expected <= last; ++expected) {
            step(c);
            EXPECT_EQ(expected, c->selectedRow);
        }
        step(c);
        EXPECT_EQ(0, c->selectedRow) << height;
        // Without this the down flag would still be set beside the up flag.
        keys.clearKeyFlags();
        press(50, kActionUp);
        step(c);
        EXPECT_EQ(last, c->selectedRow) << height;
        keys.clearKeyFlags();
        press(54, kActionRight);
        step(c);
        // With two columns, two steps to the right go 0, 1, 0, and the single step left below
        // wraps from 0 to 1.
        step(c);
        EXPECT_EQ(0, c->selectedColumn);
        keys.clearKeyFlags();
        press(52, kActionLeft);
        step(c);
        EXPECT_EQ(1, c->selectedColumn);
        keys.clearKeyFlags();
    }
}

TEST_F(KeyBindings, TapsSelectAndASecondTapFires)
{
    DRef<CustomControls> c = made();
    c->load();
    // The first tap on row 0, column 0 fires at once.
    tap(52, 31);
    // The tap is at x 52, just past the name column that ends at 15 + 36 = 51. Row 0, column 0 is
    // selected from the start, so this already counts as a tap on the selection.
    step(c);
    EXPECT_TRUE(c->capturing);
    EXPECT_EQ(0, keys.pointerPressed);
    c->capturing = false;
    // Row 2, column 1: selected; a second tap within 200 ms is not counted,
    // one later fires.
    clock.advance(CustomControls::kTapDelay + 1);
    // The second key column begins at 51 + 87 = 138, so x 150 lies in it; y is 63, and (63 - 30) /
    // 14 gives row 2.
    tap(150, 30 + 2 * 14 + 5);
    // Calling handleTap() directly lets the fire flag be seen before tick() acts on it. The
    // pointer press also stays set, so calling again stands for a second tap at the same place.
    c->handleTap(keys);
    EXPECT_EQ(2, c->selectedRow);
    EXPECT_EQ(1, c->selectedColumn);
    EXPECT_EQ(0, keys.actions[kActionFire]);
    clock.advance(CustomControls::kTapDelay);
    c->handleTap(keys);
    EXPECT_EQ(0, keys.actions[kActionFire]) << "a second tap within 200 ms";
    // Now 201 ms have passed since the selecting tap. The tap that was not counted must not have
    // restarted the time, or only 1 ms would have passed.
    clock.advance(1);
    c->handleTap(keys);
    EXPECT_EQ(1, keys.actions[kActionFire]) << "a second tap later";
}

TEST_F(KeyBindings, TapColumnsAndButtonRows)
{
    DRef<CustomControls> c = made();
    struct Case {
        int32_t x, y, row, column;
    };
    // At the right edge, (225 - 51) / 87 is 2, which has to be held to column 1. The edge itself
    // belongs to the table, while x 226 further down is outside.
    const Case cases[] = {
        {15 + 210, 31, 0, 1},  // the last pixel column
        {20, 31 + 14, 1, 0},  // the name column
        {120, 30 + 9 * 14 + 3, 9, 0},  // default, 3 pixels lower
        {120, 30 + 11 * 14 + 3, 11, 0},  // cancel
    };
    for (const Case& k : cases) {
        clock.advance(CustomControls::kStepDelay + 1);
        tap(k.x, k.y);
        c->tick(keys);
        EXPECT_EQ(k.row, c->selectedRow) << k.x << "," << k.y;
        EXPECT_EQ(k.column, c->selectedColumn) << k.x << "," << k.y;
        // A tap can start capturing, which would change how the next case is handled.
        c->capturing = false;
        keys.clearKeyFlags();
    }
    // Outside the table nothing is selected and the tap time stays.
    const int64_t before = c->lastTapTime;
    clock.advance(CustomControls::kStepDelay + 1);
    tap(15 + 211, 31);
    c->tick(keys);
    EXPECT_EQ(before, c->lastTapTime);
}

TEST_F(KeyBindings, ActionNamesArePaddedOrCutToTheRows)
{
    text("CTRL_ACTIONS", "Up;Down");
    DRef<CustomControls> c = made();
    ASSERT_EQ(9, c->actionNames->length);
    EXPECT_EQ("Down", narrow(DRef<DString>(static_cast<DString*>(c->actionNames->at(1).get()))));
    EXPECT_EQ("", narrow(DRef<DString>(static_cast<DString*>(c->actionNames->at(8).get()))));
    EXPECT_EQ(14 * 9, c->tableHeight);

    text("CTRL_ACTIONS", "a;b;c;d;e;f;g;h;i;j;k;l");
    c->loadTexts();
    EXPECT_EQ(9, c->actionNames->length);
    // A tap on the tenth row is the default button, not a twelfth action.
    tap(120, 30 + 9 * 14 + 3);
    step(c);
    EXPECT_EQ(9, c->selectedRow);
}

TEST_F(KeyBindings, KeyColumnsOfNoWidthTakeTapsInColumn0)
{
    // A name 204 pixels wide fills the 210-pixel table: key columns of 0.
    text("CTRL_ACTIONS", std::string(34, 'W') + ";b;c;d;e;f;g;h;i");
    DRef<CustomControls> c = made();
    // The name column takes 204 + 6 = 210 pixels, leaving nothing for the keys. The column of a
    // tap cannot be found by dividing by this width.
    ASSERT_EQ(0, c->keyColumnWidth);
    // Starting from column 1 shows that the tap itself sets column 0.
    c->selectedColumn = 1;
    tap(200, 31 + 14);
    step(c);
    EXPECT_EQ(1, c->selectedRow);
    EXPECT_EQ(0, c->selectedColumn);
}

// These tests use the default data's fonts and strings in place of the made-up letters, so they
// check relations between sizes and not exact pixels.
class KeyBindingScreen : public DefaultDataTest {};

TEST_F(KeyBindingScreen, PaintsFromTheDefaultData)
{
    for (auto [width, height] : {std::pair {240, 320}, std::pair {176, 208}}) {
        DRef<DGraphics> g = start(width, height);
        DRef<CustomControls> c(new CustomControls(CustomControls::kBoardActions, fonts, game->strings));
        c->init(str("Varno"), width, height);
        c->load();
        EXPECT_EQ(9, c->actionNames->length);
        EXPECT_GT(c->keyColumnWidth, 0);
        // A grid that fits the screen.
        EXPECT_LE(c->tableHeight, c->heightLimit) << width;
        c->selectedRow = 1;
        c->selectedColumn = 1;
        c->paint(g);
        // The size is part of the name, so the second picture does not replace the first.
        save("keybindings-" + std::to_string(width) + "x" + std::to_string(height));
    }
}

}  // namespace
