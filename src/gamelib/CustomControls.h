#pragma once
// The player's choice of keys for the game actions: a table of up to two key
// codes per action, kept in the record store "keys_" + the application's
// name, and the full-screen editor of that table (a grid of action names and
// key names walked by the direction keys or the stylus, with the buttons
// default, OK and cancel below it; small screens have only default).
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"
#include "src/gamelib/FontSet.h"
#include "src/gamelib/KeyState.h"
#include "src/gamelib/StringManager.h"

#include <cstdint>

class CustomControls : public DObject {
public:
    static constexpr int32_t kTableRows = kGameActions;
    // The actions the game offers for binding, one bit each: up, down, left,
    // right, fire and the keys 1, 3, 7 and 9.
    static constexpr int32_t kBoardActions = (1 << (kActionKey9 + 1)) - 1;
    // Least time between two handled key steps and two handled taps (ms).
    static constexpr int64_t kStepDelay = 300;
    static constexpr int64_t kTapDelay = 200;
    // What tick answers.
    static constexpr int32_t kStay = 0;
    static constexpr int32_t kSaved = 1;
    static constexpr int32_t kCancelled = 2;

    // One action row per set bit of the mask (the game passes kBoardActions),
    // written with the game font of the set, its texts read from the game's
    // string table (which the game reloads in place when the language
    // changes; a null one raises DNullPointerException when read).
    CustomControls(int32_t actionMask, DRef<FontSet> fonts, DRef<StringManager> texts);

    // Store name, the empty table, the layout for a screen of that size and
    // the texts; selection on the first cell.
    void init(DRef<DString> applicationName, int32_t screenWidth, int32_t screenHeight);
    // The texts of the current language ("CTRL_ACTIONS", "CTRL_DEFAULT",
    // "OK", "CANCEL") and the layout that depends on them. The action names
    // are padded with empty names or cut to the number of action rows.
    void loadTexts();
    // Reads the store into the table; an empty or unreadable store gives
    // the canvas's default keys, and so does a damaged one (fewer records
    // than action rows, or a record of another size than 8 bytes), which is
    // kept aside and named (DamagedRecords.h).
    DRef<DintArray2d> load();
    // Writes one 8-byte record per action row (ids 1, 2, ...); a failed
    // save is silent but for the store's own line, and so is one the
    // damaged store's bytes not yet kept aside stop.
    void save();
    // Every row takes the first two keys the canvas's default table gives
    // its action, -1 for a missing one.
    void resetToDefaults();
    // One frame of the editor over the frame's input, which it reads and
    // clears: kStay, kSaved or kCancelled (edits dropped).
    int32_t tick(KeyState& input);
    // Selects the tapped cell; a second tap on the same cell fires it.
    void handleTap(KeyState& input);
    void paint(DRef<DGraphics> g);

    // Rows: the actions, then default, then (large screens) OK and cancel.
    int32_t selectedRow = 0;
    int32_t selectedColumn = 0;
    int64_t lastTapTime = 0;
    int32_t lastTappedRow = 0;
    int32_t lastTappedColumn = 0;
    int32_t rowHeight = 0;
    int32_t nameColumnWidth = 0;
    int32_t keyColumnWidth = 0;
    DRef<DString> storeName;
    int64_t lastStepTime = 0;
    int32_t actionMask;
    int32_t actions;
    int32_t tableLeft = 0;
    int32_t tableTop = 0;
    int32_t tableWidth = 0;
    int32_t tableHeight = 0;
    int32_t heightLimit = 0;
    int32_t textColour = 0;
    int32_t nameFillColour = 0xE6D2A5;
    int32_t selectionColour = 0xE6D2A5;
    int32_t lineColour = 0x186900;
    bool smallScreen = false;
    DRef<DObjectArray> actionNames;
    DRef<DString> defaultText;
    DRef<DString> okText;
    DRef<DString> cancelText;
    int32_t columns = 2;
    // Row i: the two key codes of game action i (-1 none); rows past the
    // actions are null.
    DRef<DintArray2d> bindings;
    bool capturing = false;

private:
    int32_t lastRow() const { return smallScreen ? actions : actions + 2; }
    int32_t gridHeight() const;
    // A button's text centred on its row, framed when selected.
    void paintButton(const DRef<DGraphics>& g, const DRef<DString>& text, int32_t row, int32_t frameWidth);
    void frameButton(const DRef<DGraphics>& g, int32_t row, int32_t frameWidth, bool fill);

    DRef<FontSet> fonts_;
    DRef<StringManager> texts_;
};
