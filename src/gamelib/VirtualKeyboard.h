#pragma once
// The screen on which a player types a new profile's name: a grid of the
// letters, a hyphen and a space, an OK cell and a delete cell, drawn on a
// three-piece panel, walked by the direction keys or tapped; the typed name
// with a blinking underscore below it, and the two soft keys. Typing on a
// real keyboard works too.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"
#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"
#include "src/gamelib/FontSet.h"
#include "src/gamelib/ImageFont.h"
#include "src/gamelib/ImageManager.h"
#include "src/gamelib/KeyState.h"
#include "src/gamelib/StringManager.h"

#include <cstdint>
#include <functional>
#include <utility>

class VirtualKeyboard : public DObject {
public:
    static constexpr int32_t kColumns = 6;
    // Cells after the 28 characters.
    static constexpr int32_t kOkCell = 28;
    static constexpr int32_t kDeleteCell = 29;
    static constexpr int32_t kCells = 30;
    // The underscore's blink (ms).
    static constexpr int64_t kBlink = 500;

    // What the keyboard reads of the game that makes it.
    struct FromGame {
        // The string table of the current language; the game reloads it in
        // place when the language changes.
        DRef<StringManager> texts;
        // The menu image set, whose soft-key animations (13 and 14) the
        // keyboard draws and takes taps on.
        DRef<ImageManager> menuImages;
        // The number of player profiles: BACK is offered only when there is one.
        std::function<int32_t()> profileCount;
    };

    // A keyboard over a screen of that size, written with the fonts of the
    // set. A missing table or set raises DNullPointerException when it is read.
    VirtualKeyboard(int32_t screenWidth, int32_t screenHeight, DRef<FontSet> fonts, FromGame game)
        : screenWidth_(screenWidth), screenHeight_(screenHeight), fonts_(std::move(fonts)), game_(std::move(game))
    {
    }

    // Empty name, the panel images, the grid's place and the clocks. The
    // owner calls it after setting the cell size and whenever it changes it.
    void layout();
    // At most one tap and one key event of the frame's input, which it
    // reads and clears.
    void handleInput(KeyState& input);
    // The whole screen over the background image (none when null).
    void paint(DRef<DGraphics> g, DRef<DImage> background);
    // Turns a tap on a cell or a soft key into a key event of the input.
    void hitTest(KeyState& input);

    int32_t gridX = 0;
    // 0 is computed at the next paint, as is name y.
    int32_t gridY = 0;
    int32_t nameY = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t gridColour = 0;
    int32_t cursorColour = 0;
    int32_t underscoreColour = 0;
    int32_t spareColour1 = 0;
    int32_t spareColour2 = 0;
    int32_t cellWidth = 21;
    int32_t cellHeight = 19;
    int32_t selectedIndex = 0;
    int32_t selectedColumn = 0;
    int32_t selectedRow = 0;
    // Letters of the last row plus OK and delete.
    int32_t lastRowCells = 0;
    int32_t gridWidth = 0;
    int32_t gridHeight = 0;
    int32_t nameLimit = 9;
    int32_t fontIndex = 0;
    // Results for the owner, which clears them when it opens the screen.
    uint8_t done = 0;
    uint8_t back = 0;
    uint8_t underscoreVisible = 0;
    int64_t blinkTime = 0;
    int64_t lastTapTime = 0;
    DRef<DImage> panelTop;
    DRef<DImage> panelMiddle;
    DRef<DImage> panelBottom;
    int32_t panelHeight = 0;
    int32_t panelY = 0;
    uint8_t usePanel = 1;
    DRef<DString> alphabet;
    DRef<DString> name;
    // An extra line above the name, when the owner sets one.
    DRef<DString> message;
    int32_t lineGap = 0;

private:
    DRef<ImageFont> font() const;
    bool onPlatform6() const;
    // Cells in a row: the last row's count on the last row, else the columns.
    int32_t cellsInRow(int32_t row) const;
    // The label of a cell, centred in the cell at (cellX, cellY); it
    // belongs in the field (the panel's middle, or the screen).
    void drawCellLabel(const DRef<DGraphics>& g, const DRef<ImageFont>& f, const DRef<DString>& label, int32_t cellX,
        int32_t cellY, const ImageFont::Box& field);
    DRef<DString> cellLabel(int32_t index) const;
    void appendToName(const DRef<DString>& text);
    // A soft-key image of the game's menu set with its label centred in it.
    void paintSoftKey(const DRef<DGraphics>& g, int32_t animation, int32_t x, const DRef<DString>& key);
    // The drawn size (the last frame drawn, frame 0 after loading) of an
    // animation of the menu set.
    int32_t softKeyWidth(int32_t animation) const;
    int32_t softKeyHeight(int32_t animation) const;
    // The key's text in the game's string table.
    DRef<DString> gameText(const char16_t* key) const;

    int32_t screenWidth_;
    int32_t screenHeight_;
    DRef<FontSet> fonts_;
    FromGame game_;
};
