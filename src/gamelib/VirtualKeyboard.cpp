/*
 * Lets the player enter a name from a grid of letters, with an OK and a delete cell after the last
 * one. layout has to run first: it sets the alphabet, images and colours the other methods use.
 * handleInput turns a tap into the flags a key press would set, acts on them and clears them, and
 * paint draws the result. paint also fixes the grid's place and size, which hitTest reads, so taps
 * are matched against the grid as last drawn. The outcome is left in name, done and back.
 */
#include "src/gamelib/VirtualKeyboard.h"

#include "basalt/src/win/lang/DSystem.h"
#include "src/gamelib/GameLib.h"
#include "src/gamelib/ImageFont.h"
#include "src/gamelib/ImageManager.h"
#include "src/gamelib/KeyState.h"
#include "src/gamelib/MenuAnimations.h"
#include "src/gamelib/StringManager.h"

#include <algorithm>

namespace {

constexpr int32_t kHCentreTop = 0x11, kHCentreBottom = 0x21, kLeftTop = 0x14;

int64_t now()
{
    return DSystem::currentTimeMillis(0);
}

DRef<DString> literal(const char16_t* text)
{
    return DString::fromLiteral(text);
}

}  // namespace

DRef<DString> VirtualKeyboard::gameText(const char16_t* key) const
{
    return game_.texts->getString(literal(key));
}

int32_t VirtualKeyboard::softKeyWidth(int32_t animation) const
{
    return game_.menuImages->animationAt(animation)->drawnWidth;
}

int32_t VirtualKeyboard::softKeyHeight(int32_t animation) const
{
    return game_.menuImages->animationAt(animation)->drawnHeight;
}

DRef<ImageFont> VirtualKeyboard::font() const
{
    return fonts_->font(fontIndex);
}

bool VirtualKeyboard::onPlatform6() const
{
    return DSystem::getPlatformType() == 6;
}

// The last row holds the letters left over plus the OK and delete cells, so its length can differ
// from the others.
int32_t VirtualKeyboard::cellsInRow(int32_t row) const
{
    return row == rows - 1 ? lastRowCells : columns;
}

void VirtualKeyboard::layout()
{
    name = literal(u"");
    // A letter's position here is its cell number: A is 0 and the space 27.
    alphabet = literal(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ- ");
    const int32_t width = screenWidth_;
    const int32_t height = screenHeight_;
    if (usePanel) {
        panelTop = GameLib::needImage(literal(u"img/input_top"), true);
        panelMiddle = GameLib::needImage(literal(u"img/input_midd"), true);
        panelBottom = GameLib::needImage(literal(u"img/input_bot"), true);
        panelHeight = panelTop->getHeight() + panelMiddle->getHeight() + panelBottom->getHeight();
        panelY = (height - panelHeight) >> 1;
    } else {
        panelHeight = 0;
    }
    gridColour = 0xAAAAAA;
    cursorColour = 0x555555;
    underscoreColour = 0xCCCCCC;
    spareColour1 = spareColour2 = 0xAAAAAA;
    columns = kColumns;
    gridX = (width - cellWidth * kColumns) >> 1;
    // Paint counts the rows again; knowing them now keeps a key taken
    // before the first paint inside the grid.
    const int32_t letters = alphabet->length();
    // Division rounded up. Were there ten columns, 28 letters would give (28 + 9) / 10 = 3 rows,
    // and the last row 28 - 20 + 2 = 10 cells, the 2 being OK and delete.
    rows = (letters + kColumns - 1) / kColumns;
    lastRowCells = letters - (rows - 1) * kColumns + 2;
    blinkTime = lastTapTime = now();
    fontIndex = onPlatform6() ? FontSet::kMenuWhiteFont : FontSet::kGameFont;
    lineGap = width >= 480 || height >= 480 ? 4 : 2;
}

// Writes a tap into the key state as if a key had been pressed, for handleInput to act on right
// after. The soft keys are tested even when a cell was hit, so one tap can set several flags;
// handleInput takes the first its chain comes to.
void VirtualKeyboard::hitTest(KeyState& input)
{
    // Every tap counts, however soon after the one before: the canvas lets
    // each press through to one frame, and input takes it once.
    const int64_t time = now();
    const int32_t px = input.pointerX;
    const int32_t py = input.pointerY;
    // The right and bottom edges are outside, so the divisions below stay under kColumns and rows.
    // With gridX 20 and cells 30 wide, a tap at 85 gives column 65 / 30 = 2.
    if (px >= gridX && px < gridX + gridWidth && py >= gridY && py < gridY + gridHeight) {
        const int32_t column = (px - gridX) / cellWidth;
        const int32_t row = (py - gridY) / cellHeight;
        if (row == rows - 1 && column >= lastRowCells) {
            return;
        }
        const int32_t cell = row * columns + column;
        if (cell < kCells && !(onPlatform6() && cell == kOkCell)) {
            selectedIndex = cell;
            selectedColumn = column;
            selectedRow = row;
            input.actions[kActionFire] = 1;
            input.anyKey = 1;
            // Without this, handleInput could take the code of the last key pressed for a typed
            // letter and append it before looking at the fire flag.
            input.lastKeyCode = 0;
            lastTapTime = time;
        }
    }
    const int32_t width = screenWidth_;
    const int32_t height = screenHeight_;
    if (py >= height - softKeyHeight(kLeftSoftKey) && px < softKeyWidth(kLeftSoftKey)) {
        input.actions[kActionSoftLeft] = 1;
        input.anyKey = 1;
        input.lastKeyCode = 0;
    }
    if (py >= height - softKeyHeight(kRightSoftKey) && px > width - softKeyWidth(kRightSoftKey)) {
        input.actions[kActionSoftRight] = 1;
        input.anyKey = 1;
        input.lastKeyCode = 0;
    }
}

void VirtualKeyboard::appendToName(const DRef<DString>& text)
{
    name = name + text;
}

// One press does one thing: the chain tries a typed letter, backspace, cursor moves, confirming,
// the selected cell and going back, and the first match wins. A letter that finds the name full
// falls through to the later tests.
void VirtualKeyboard::handleInput(KeyState& input)
{
    if (input.pointerPressed) {
        hitTest(input);
        input.pointerPressed = 0;
    }
    if (!input.anyKey) {
        return;
    }
    uint8_t* flag = input.actions;
    const int32_t code = input.lastKeyCode;
    // Negative codes wrap to high units, -5 to 0xFFFB, which the alphabet does not hold, so they
    // reach the tests on flags.
    const char16_t unit = static_cast<char16_t>(code);
    DRef<DString> typed = code != 0 ? DString::fromUnits(&unit, 1) : literal(u"");
    const bool room = name->length() < nameLimit;
    if (typed->length() > 0 && room && alphabet->indexOfString(typed) >= 0) {
        appendToName(typed);
    } else if (DRef<DString> upper = typed->toUpperCase();
               upper->length() > 0 && room && alphabet->indexOfString(upper) >= 0) {
        appendToName(upper);
    } else if (code == kBackspaceKey) {
        // Backspace removes the last letter here; it is no way back.
        if (name->length() > 0) {
            name = name->substring(0, name->length() - 1);
        }
    } else if (flag[kActionLeft]) {
        if (--selectedColumn < 0) {
            selectedColumn = cellsInRow(selectedRow) - 1;
        }
    } else if (flag[kActionRight]) {
        if (++selectedColumn >= cellsInRow(selectedRow)) {
            selectedColumn = 0;
        }
    } else if (flag[kActionUp] || flag[kActionDown]) {
        selectedRow += flag[kActionUp] ? -1 : 1;
        if (selectedRow < 0) {
            selectedRow = rows - 1;
        } else if (selectedRow >= rows) {
            selectedRow = 0;
        }
        // Coming from a longer row, the column is pulled back to the last cell, so that the cursor
        // does not stand past the row's end.
        if (selectedRow == rows - 1 && selectedColumn > lastRowCells - 1) {
            selectedColumn = lastRowCells - 1;
        }
    } else if ((flag[kActionSoftLeft] || code == 13 || code == 10) && name->length() > 0) {
        // Only reached with a letter in the name: an empty one cannot be confirmed, here or
        // through the OK cell.
        done = 1;
    } else if (flag[kActionFire]) {
        if (selectedIndex < kOkCell) {
            if (room) {
                appendToName(alphabet->substring(selectedIndex, selectedIndex + 1));
            }
        } else if (name->length() > 0) {
            if (selectedIndex == kOkCell) {
                done = 1;
            } else {
                name = name->substring(0, name->length() - 1);
            }
        }
    } else if (flag[kActionSoftRight]) {
        // While there is no profile the key does nothing; paint leaves the right soft key out
        // under the same condition.
        if (game_.profileCount() > 0) {
            back = 1;
        }
    }
    // The moves change only column and row, so the cell number is worked out anew from them.
    const int32_t index = selectedColumn + selectedRow * columns;
    if (index < kCells) {
        selectedIndex = index;
    }
    // The press is used up here; left set, the same flags would act again at the next call.
    input.anyKey = 0;
    for (int32_t action :
        {kActionUp, kActionDown, kActionLeft, kActionRight, kActionFire, kActionSoftLeft, kActionSoftRight}) {
        flag[action] = 0;
    }
}

DRef<DString> VirtualKeyboard::cellLabel(int32_t index) const
{
    if (index == kOkCell) {
        return literal(u"OK");
    }
    if (index == kDeleteCell) {
        return literal(u"<-");
    }
    return alphabet->substring(index, index + 1);
}

void VirtualKeyboard::drawCellLabel(const DRef<DGraphics>& g, const DRef<ImageFont>& f, const DRef<DString>& label,
    int32_t cellX, int32_t cellY, const ImageFont::Box& field)
{
    // Centres the label, then shifts it by 2 and 4, the same shift the cursor frame has in paint.
    // A label 10 wide in a cell 30 wide starts at 10 + 2 = 12.
    const int32_t x = cellX + ((cellWidth - f->stringWidth(label)) >> 1) + 2;
    const int32_t y = cellY + ((cellHeight - f->getHeight()) >> 1) + 4;
    f->drawString(g, label, x, y, 0, 255, &field);
}

void VirtualKeyboard::paintSoftKey(const DRef<DGraphics>& g, int32_t animation, int32_t x, const DRef<DString>& key)
{
    const int32_t width = softKeyWidth(animation);
    const int32_t height = softKeyHeight(animation);
    const int32_t top = screenHeight_ - height;
    game_.menuImages->drawAnimation(g, animation, x, top, 0, 0, false, -1);
    const int32_t labelX = x + ((width - fonts_->stringWidth(key)) >> 1);
    const int32_t labelY = top + ((height - fonts_->height()) >> 1);
    const ImageFont::Box field {x, top, width, height};
    fonts_->current()->drawString(g, key, labelX, labelY, kLeftTop, 255, &field);
}

void VirtualKeyboard::paint(DRef<DGraphics> g, DRef<DImage> background)
{
    DRef<ImageFont> f = font();
    const int32_t h = f->getHeight();
    const int32_t width = screenWidth_;
    const int32_t height = screenHeight_;

    // The field the letters and the name belong in: the panel's middle, or the screen.
    ImageFont::Box field {0, 0, width, height};
    if (alphabet) {
        if (background) {
            g->drawImage(background, 0, 0, 0, 0);
        }
        int32_t topHeight = 0;
        int32_t middleHeight = 0;
        if (usePanel) {
            topHeight = panelTop->getHeight();
            middleHeight = panelMiddle->getHeight();
            g->drawImage(panelTop, width / 2, panelY, kHCentreTop, 0);
            g->drawImage(panelMiddle, width / 2, panelY + topHeight, kHCentreTop, 0);
            g->drawImage(panelBottom, width / 2, panelY + topHeight + middleHeight, kHCentreTop, 0);
            const ImageFont::Box top {(width - panelTop->getWidth()) / 2, panelY, panelTop->getWidth(), topHeight};
            f->drawString(
                g, gameText(u"ENTER_NAME"), width / 2, panelY + topHeight - topHeight / 8, kHCentreBottom, 255, &top);
            field = {(width - panelMiddle->getWidth()) / 2, panelY + topHeight, panelMiddle->getWidth(), middleHeight};
        }
        // Zero stands for not placed yet: paint then works the place out, and a value already
        // there is kept, as with nameY below.
        if (gridY == 0) {
            gridY = panelY + topHeight;
        }
        if (nameY == 0) {
            nameY = panelY + topHeight + middleHeight - lineGap / 2 - h;
        }
        if (message) {
            if (usePanel) {
                f->drawString(
                    g, message, width / 2, panelY + topHeight + middleHeight - 2 * h - 4, kHCentreBottom, 255, &field);
            } else {
                f->drawString(g, message, width / 2, 15, kHCentreTop, 255);
            }
        }

        g->setColor(gridColour);
        const int32_t letters = alphabet->length();
        int32_t cellX = gridX;
        int32_t cellY = gridY;
        int32_t lastRowLetters = 0;
        // Counted again from the letters drawn. The loop leaves cellX and cellY just past the last
        // letter, which is where OK and delete are drawn.
        rows = 0;
        for (int32_t i = 0; i < letters; i += kColumns) {
            cellX = gridX;
            if (i > 0) {
                cellY += cellHeight;
            }
            lastRowLetters = std::min(kColumns, letters - i);
            for (int32_t k = 0; k < lastRowLetters; ++k) {
                drawCellLabel(g, f, cellLabel(i + k), cellX, cellY, field);
                cellX += cellWidth;
            }
            ++rows;
        }
        if (!onPlatform6()) {
            drawCellLabel(g, f, cellLabel(kOkCell), cellX, cellY, field);
        }
        drawCellLabel(g, f, cellLabel(kDeleteCell), cellX + cellWidth, cellY, field);
        gridWidth = cellWidth * kColumns;
        gridHeight = cellHeight * rows;
        lastRowCells = lastRowLetters + 2;
    }
    if (!usePanel) {
        g->setClip(0, 0, width, height);
    }

    g->setColor(cursorColour);
    const int32_t cursorX = gridX + cellWidth * selectedColumn;
    const int32_t cursorY = gridY + cellHeight * selectedRow;
    g->drawRect(cursorX + 2, cursorY + 4, cellWidth, cellHeight);
    drawCellLabel(g, f, cellLabel(selectedIndex), cursorX, cursorY, field);

    if (name) {
        const int64_t time = now();
        // The underscore flips only when paint runs, so the time between two flips is longer than
        // kBlink.
        if (time - blinkTime > kBlink) {
            underscoreVisible = !underscoreVisible;
            blinkTime = time;
        }
        if (underscoreVisible) {
            const int32_t u = f->stringWidth(literal(u"A")) - 4;
            // Places the underscore at the end of the centred name: a name 60 wide on a screen 240
            // wide gives 300 / 2 + 2 = 152. With no name the underscore itself is centred.
            const int32_t x = name->length() == 0 ? ((width - u) >> 1) + 2 : ((f->stringWidth(name) + width) >> 1) + 2;
            g->setColor(underscoreColour);
            g->drawLine(x, nameY + h, x + u, nameY + h);
            g->drawLine(x, nameY + h + 1, x + u, nameY + h + 1);
        }
        f->drawString(g, name, width / 2, nameY, DGraphics::HCENTER, 255, &field);
    }

    // paintSoftKey draws with the set's current font, so this comes first. The font is not put
    // back, and whoever draws with the current one afterwards has to select their own.
    fonts_->select(FontSet::kMenuFont);
    paintSoftKey(g, kLeftSoftKey, 0, gameText(u"OK"));
    if (game_.profileCount() > 0) {
        paintSoftKey(g, kRightSoftKey, width - softKeyWidth(kRightSoftKey), gameText(u"BACK"));
    }
}
