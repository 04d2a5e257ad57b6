/*
 * Keeps the editable key table in memory, moves it to and from the record store, and runs and
 * draws the editor over it. init builds an unbound table and the layout, and has to come before
 * the rest; load then fills the table from the store or the defaults. Each frame tick turns keys
 * and taps into selection, capture and button presses, and paint draws the same fields. Edits
 * touch only the table in memory until tick calls save, and cancelling calls load again to drop
 * them. The row number ties it together: below the action count it is an action, above that a
 * button.
 */
#include "src/gamelib/CustomControls.h"

#include "basalt/src/common/lang/Ordinary.h"
#include "basalt/src/win/lang/DSystem.h"
#include "basalt/src/win/microedition/lcdui/DCanvas.h"
#include "basalt/src/win/microedition/rms/DRecordStore.h"
#include "basalt/src/win/microedition/rms/DamagedRecords.h"
#include "src/gamelib/KeyState.h"
#include "src/gamelib/StringManager.h"

#include <algorithm>
#include <bit>
#include <string>
#include <utility>
#include <vector>

namespace {

// Two key codes of four bytes each, so a record holds one whole action row.
constexpr int32_t kRecordBytes = 8;
// Anchors of the bitmap font: left or centre, vertically in the middle.
constexpr int32_t kLeftMiddle = 0x44, kCentreMiddle = 0x41;

int64_t now()
{
    return DSystem::currentTimeMillis(0);
}

DRef<DString> literal(const char16_t* text)
{
    return DString::fromLiteral(text);
}

// Closes the store whichever way the block is left.
struct OpenStore {
    // The true lets the open create a missing store, so a first run reads zero records and falls
    // to the defaults. If the open throws, the destructor does not run, and no store that failed
    // to open gets closed.
    explicit OpenStore(const DRef<DString>& name) : store(DRecordStore::openRecordStore(name, true)) {}
    ~OpenStore() { store->closeRecordStore(); }
    DRef<DRecordStore> store;
};

}  // namespace

// Only the number of set bits decides the rows: a mask of 0x1F gives five, which stand for actions
// 0 to 4. Which bits were set plays no part in the numbering. The cast is needed because
// std::popcount takes unsigned types only.
CustomControls::CustomControls(int32_t mask, DRef<FontSet> fonts, DRef<StringManager> texts)
    : actionMask(mask),
      actions(std::popcount(static_cast<uint32_t>(mask))),
      fonts_(std::move(fonts)),
      texts_(std::move(texts))
{
}

void CustomControls::init(DRef<DString> applicationName, int32_t screenWidth, int32_t screenHeight)
{
    // The application's name keeps the bindings of different applications in separate stores.
    storeName = u"keys_" + applicationName;
    columns = 2;
    smallScreen = screenHeight <= 208;
    capturing = false;
    bindings = new DintArray2d(kTableRows);
    // The rows start at -1, meaning no key, so the table can be drawn before load has run. The
    // second bound keeps a mask with more bits than kTableRows from writing past the table.
    for (int32_t row = 0; row < actions && row < kTableRows; ++row) {
        DRef<DintArray> keys(new DintArray(columns));
        keys->at(0) = keys->at(1) = -1;
        bindings->setRow(row, keys);
    }
    // Has to precede loadTexts, which sizes the name list by this count; later loops over the rows
    // rely on it to reach only rows that exist.
    actions = std::min(actions, kTableRows);
    selectedRow = 0;
    selectedColumn = 0;

    const int32_t width = screenWidth;
    // The margins follow the width alone. A screen of 240 by 320 gives left 15, top 30, table
    // width 210 and a height limit of 320 - 60 = 260.
    tableLeft = width >> 4;
    tableTop = width >> 3;
    tableWidth = width - 2 * (width >> 4);
    heightLimit = screenHeight - 2 * (width >> 3);
    loadTexts();
}

// Needs tableWidth and actions from init. It leaves the bindings and the selection alone, so it
// can run again for a new language without losing edits.
void CustomControls::loadTexts()
{
    DRef<DObjectArray> names = StringManager::split(texts_->getString(literal(u"CTRL_ACTIONS")), u';');
    // One name per action row, so painting, taps and capture stay inside the table.
    actionNames = new DObjectArray(actions);
    for (int32_t i = 0; i < actions; ++i) {
        actionNames->at(i) = i < names->length ? names->at(i).get() : literal(u"").get();
    }
    defaultText = texts_->getString(literal(u"CTRL_DEFAULT"));
    okText = texts_->getString(literal(u"OK"));
    cancelText = texts_->getString(literal(u"CANCEL"));

    // The measurements below depend on the selected font, so it is chosen first.
    fonts_->select(FontSet::kGameFont);
    rowHeight = fonts_->height() + 4;
    int32_t widest = 0;
    for (int32_t i = 0; i < actionNames->length; ++i) {
        widest = std::max(widest, fonts_->stringWidth(DRef<DString>(static_cast<DString*>(actionNames->at(i).get()))));
    }
    nameColumnWidth = widest + 6;
    // The two key columns share what the names leave: a table 210 wide with a widest name of 84
    // gives a name column of 90 and key columns of 60. Long names can bring this to zero or below,
    // which handleTap checks before dividing.
    keyColumnWidth = (tableWidth - nameColumnWidth) / 2;
    tableHeight = rowHeight * actionNames->length;
}

// Changes the table in memory only; the store keeps its old keys until save.
void CustomControls::resetToDefaults()
{
    for (int32_t row = 0; row < actions; ++row) {
        DintArray* keys = bindings->row(row);
        DRef<DintArray> defaults = DCanvas::getKeyCodes(row, 2);
        for (int32_t column = 0; column < 2; ++column) {
            keys->at(column) = defaults ? defaults->at(column) : -1;
        }
    }
}

DRef<DintArray2d> CustomControls::load()
{
    // All records are copied out and checked before the table is touched, so a damaged store never
    // leaves it half filled. The store is also closed again by the time the checks run.
    std::vector<DRef<DbyteArray>> records;
    const bool read = ordinary([&] {
        OpenStore open(storeName);
        for (int32_t id = 1; id <= open.store->getNumRecords(); ++id) {
            records.push_back(open.store->getRecord(id));
        }
    });
    if (!read || records.empty()) {
        resetToDefaults();
        return bindings;
    }
    recordio::Fault fault;
    if (int32_t(records.size()) < actions) {
        fault
            = {"key bindings for " + std::to_string(records.size()) + " of the " + std::to_string(actions) + " actions",
                "the default keys are taken"};
    }
    // Stops at the first bad record, which is the one named in the fault. The count check above
    // has already made sure that each index exists. Records beyond the action rows are not looked
    // at.
    for (int32_t row = 0; row < actions && !fault; ++row) {
        if (records[size_t(row)]->length != kRecordBytes) {
            fault = {"a key binding of " + std::to_string(records[size_t(row)]->length) + " bytes, not "
                    + std::to_string(kRecordBytes),
                "the default keys are taken"};
        }
    }
    if (fault) {
        recordio::keepDamaged(storeName, records, fault);
        resetToDefaults();
        return bindings;
    }
    for (int32_t row = 0; row < actions; ++row) {
        for (int32_t column = 0; column < 2; ++column) {
            uint32_t code = 0;
            for (int32_t i = 0; i < 4; ++i) {
                // Codes are stored with the highest byte first, the first column in bytes 0 to 3
                // and the second in 4 to 7. The bytes are signed, so without the cast to uint8_t a
                // byte such as 0xFF would spread ones over the bits already gathered. Four 0xFF
                // bytes give back -1, the empty binding.
                code = code << 8 | static_cast<uint8_t>(records[size_t(row)]->at(column * 4 + i));
            }
            bindings->row(row)->at(column) = static_cast<int32_t>(code);
        }
    }
    return bindings;
}

void CustomControls::save()
{
    ordinary([&] {
        OpenStore open(storeName);
        int32_t replaced = 0;
        for (int32_t row = 0; row < actions; ++row) {
            DRef<DbyteArray> record(new DbyteArray(kRecordBytes));
            for (int32_t column = 0; column < 2; ++column) {
                const uint32_t code = static_cast<uint32_t>(bindings->row(row)->at(column));
                for (int32_t i = 0; i < 4; ++i) {
                    // Must mirror the order load reads: the shifts run 24, 16, 8, 0, so code 53 is
                    // written as 0, 0, 0, 53.
                    record->at(column * 4 + i) = static_cast<int8_t>(code >> (24 - 8 * i));
                }
            }
            // Existing records are overwritten and missing ones appended. With three records and
            // nine rows, rows 0 to 2 replace ids 1 to 3 and the other six are added, so row i
            // keeps id i + 1, as load expects.
            if (open.store->getNumRecords() < row + 1) {
                open.store->addRecord(record, 0, kRecordBytes);
            } else {
                open.store->setRecord(++replaced, record, 0, kRecordBytes);
            }
        }
    });
}

int32_t CustomControls::tick(KeyState& input)
{
    if (!input.anyKey && !input.pointerPressed) {
        return kStay;
    }
    const int64_t time = now();
    // A held key therefore steps at most once in 300 ms. Idle frames return earlier without moving
    // lastStepTime, so the first press after a pause is handled at once.
    if (time - lastStepTime <= kStepDelay) {
        return kStay;
    }
    lastStepTime = time;
    uint8_t* flag = input.actions;

    // While a cell waits for its key, the direction and fire keys are candidates for binding, so
    // this branch returns before the navigation below can see them. A tap alone does not end the
    // wait.
    if (capturing) {
        if (!input.anyKey) {
            return kStay;
        }
        if (flag[kActionSoftLeft]) {
            // Soft left is never bound; capturing goes on.
        } else if (flag[kActionSoftRight]) {
            // Soft right gives up the capture and leaves the cell's old key in place.
            capturing = false;
        } else {
            // A key is bound to one place at most.
            const int32_t code = input.lastKeyCode;
            // The old places are cleared before the new one is written; the other way round, the
            // loop would wipe the fresh binding too.
            for (int32_t row = 0; row < actions; ++row) {
                for (int32_t column = 0; column < 2; ++column) {
                    if (bindings->row(row)->at(column) == code) {
                        bindings->row(row)->at(column) = -1;
                    }
                }
            }
            if (selectedRow < actions) {
                bindings->row(selectedRow)->at(selectedColumn) = code;
            }
            capturing = false;
        }
        input.clearKeyFlags();
        return kStay;
    }

    // The row changes only when the flag is set, since && stops early. With nine actions on a
    // large screen, up from row 0 wraps to row 11, the cancel button.
    if (flag[kActionUp] && --selectedRow < 0) {
        selectedRow = lastRow();
    }
    if (flag[kActionDown] && ++selectedRow > lastRow()) {
        selectedRow = 0;
    }
    if (flag[kActionRight] && ++selectedColumn > 1) {
        selectedColumn = 0;
    }
    if (flag[kActionLeft] && --selectedColumn < 0) {
        selectedColumn = 1;
    }
    // Comes before the fire check because a second tap on a cell reports itself by raising the
    // fire flag.
    if (input.pointerPressed) {
        handleTap(input);
        input.pointerPressed = 0;
    }
    // Copied to locals because the fire branch clears the flags, and because the OK and cancel
    // rows set the same two values as the soft keys.
    bool confirm = flag[kActionSoftLeft] != 0;
    bool cancel = flag[kActionSoftRight] != 0;
    if (flag[kActionFire]) {
        if (selectedRow < actions) {
            capturing = true;
        } else if (selectedRow == actions) {
            // Restoring the defaults keeps the editor open, so they can still be saved or
            // cancelled.
            resetToDefaults();
        } else if (selectedRow == actions + 1) {
            confirm = true;
        } else {
            cancel = true;
        }
        input.clearKeyFlags();
    }
    if (confirm) {
        save();
        input.clearKeyFlags();
        return kSaved;
    }
    if (cancel) {
        // Reading the store again is what undoes the edits.
        load();
        input.clearKeyFlags();
        return kCancelled;
    }
    return kStay;
}

void CustomControls::handleTap(KeyState& input)
{
    const int64_t time = now();
    if (time - lastTapTime <= kTapDelay) {
        return;
    }
    const int32_t x = input.pointerX;
    const int32_t y = input.pointerY;
    // The area reaches four rows below the grid, enough for the three buttons and their offset.
    if (x < tableLeft || x > tableLeft + tableWidth || y < tableTop || y > tableTop + 4 * rowHeight + tableHeight) {
        return;
    }
    const int32_t names = actionNames->length;
    int32_t row = (y - tableTop) / rowHeight;
    // The right edge would give a third column, and a name column as wide
    // as the table leaves key columns of no width.
    int32_t column = keyColumnWidth > 0 ? (x - tableLeft - nameColumnWidth) / keyColumnWidth : 0;
    // Also puts taps on the name column, where the quotient can be negative, into the first key
    // column.
    column = std::clamp(column, 0, 1);
    if (row >= names) {
        // The buttons lie 3 pixels lower than the rows would.
        row = (y - tableTop - 3) / rowHeight;
    }
    // Matches lastRow: small screens have one button row, large ones three. Taps lower down select
    // nothing.
    if (row <= (smallScreen ? names : names + 2)) {
        selectedRow = row;
        selectedColumn = column;
        if (row == lastTappedRow && column == lastTappedColumn) {
            input.actions[kActionFire] = 1;
        }
        lastTappedRow = row;
        lastTappedColumn = column;
    }
    lastTapTime = time;
}

int32_t CustomControls::gridHeight() const
{
    return std::min(tableHeight, heightLimit);
}

void CustomControls::frameButton(const DRef<DGraphics>& g, int32_t row, int32_t frameWidth, bool fill)
{
    // The frame is centred like the text and reaches a little past it on both sides: for a centre
    // at 120 and a width of 60 it runs from 86 to 152.
    const int32_t x = tableLeft + tableWidth / 2 - frameWidth / 2 - 4;
    const int32_t y = tableTop + rowHeight * row + 4;
    if (fill) {
        g->fillRect(x, y, frameWidth + 6, rowHeight - 2);
    } else {
        g->drawRect(x, y, frameWidth + 6, rowHeight - 2);
    }
}

void CustomControls::paintButton(const DRef<DGraphics>& g, const DRef<DString>& text, int32_t row, int32_t frameWidth)
{
    fonts_->drawString(
        g, text, tableLeft + tableWidth / 2, tableTop + rowHeight * row + rowHeight / 2 + 3, kCentreMiddle, 255);
    if (selectedRow == row) {
        frameButton(g, row, frameWidth, false);
    }
}

void CustomControls::paint(DRef<DGraphics> g)
{
    fonts_->select(FontSet::kGameFont);
    // This one width frames all the buttons, so they come out equally wide whatever their own
    // texts.
    const int32_t d = fonts_->stringWidth(defaultText);
    const int32_t grid = gridHeight();
    const int32_t names = actionNames->length;

    // The fills are drawn first so that the grid lines and texts stay visible on top of them.
    g->setColor(selectionColour);
    if (selectedRow < actions) {
        g->fillRect(tableLeft + nameColumnWidth + keyColumnWidth * selectedColumn + 1,
            tableTop + rowHeight * selectedRow + 1, keyColumnWidth - 1, rowHeight - 2);
    } else {
        frameButton(g, selectedRow, d, true);
    }
    g->setColor(nameFillColour);
    g->fillRect(tableLeft + 1, tableTop + 1, nameColumnWidth - 1, grid - 2);

    g->setColor(lineColour);
    g->drawRect(tableLeft, tableTop, tableWidth, grid);
    g->drawLine(tableLeft + nameColumnWidth, tableTop, tableLeft + nameColumnWidth, tableTop + grid);
    for (int32_t i = 1; i < columns; ++i) {
        const int32_t x = tableLeft + nameColumnWidth + i * keyColumnWidth;
        g->drawLine(x, tableTop, x, tableTop + grid);
    }
    for (int32_t i = 1; i < names; ++i) {
        const int32_t y = tableTop + i * rowHeight;
        g->drawLine(tableLeft, y, tableLeft + tableWidth, y);
    }

    g->setColor(textColour);
    for (int32_t row = 0; row < names; ++row) {
        const int32_t y = tableTop + row * rowHeight + rowHeight / 2;
        fonts_->drawString(
            g, DRef<DString>(static_cast<DString*>(actionNames->at(row).get())), tableLeft + 3, y, kLeftMiddle, 255);
        for (int32_t column = 0; column < columns; ++column) {
            const int32_t x = tableLeft + nameColumnWidth + column * keyColumnWidth + keyColumnWidth / 2;
            const int32_t code = bindings->row(row)->at(column);
            // The waiting cell shows a question mark in place of its old key; an unbound cell
            // stays blank.
            if (capturing && row == selectedRow && column == selectedColumn) {
                fonts_->drawString(g, literal(u"?"), x, y, kCentreMiddle, 255);
            } else if (code != -1) {
                fonts_->drawString(g, DCanvas::getKeyName(code), x, y, kCentreMiddle, 255);
            }
        }
    }

    g->setColor(lineColour);
    paintButton(g, defaultText, actions, d);
    if (!smallScreen) {
        paintButton(g, okText, actions + 1, d);
        paintButton(g, cancelText, actions + 2, d);
    }
}
