#pragma once
// The game's seven bitmap fonts, read from the resolution pack's folders,
// and the one the text operations draw with now: whoever draws through the
// set (the menus' builders, the board, the key-binding editor, the letter
// keyboard) shares that choice. The canvas keeps the game's set.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"
#include "src/gamelib/ImageFont.h"

#include <cstdint>

class FontSet : public DObject {
public:
    // The slots, by what the game writes with each and the file it is read from.
    enum Slot : int32_t {
        kMenuFont,  // "/menu", the widgets' default
        kMenuWhiteFont,  // "/menu_sel"
        kMenuBlackFont,  // "/menu_black"
        kMenuHelpFont,  // "/game_light"
        kGameFont,  // "/game"
        kScoreFont,  // "/score"
        kTimeFont,  // "/time"
        kFonts,
    };

    // Loads the seven fonts below the prefix, slot by slot; the menu font
    // becomes current.
    void load(const DRef<DString>& prefix);
    // Every slot holds the one font (a test's or a tool's own).
    void useEverywhere(const DRef<ImageFont>& font);
    // The font of a slot; a slot out of range, or a set not loaded, raises
    // as objectArrayAt does.
    DRef<ImageFont> font(int32_t index) const;
    // The font of a slot; null where there is none.
    ImageFont* find(int32_t index) const;

    // The font the text operations use.
    void select(int32_t index) { current_ = index; }
    int32_t selected() const { return current_; }
    DRef<ImageFont> current() const { return font(current_); }
    void drawString(
        const DRef<DGraphics>& g, const DRef<DString>& text, int32_t x, int32_t y, int32_t anchor, int32_t alpha) const;
    int32_t height() const;
    int32_t stringWidth(const DRef<DString>& text) const;

private:
    DRef<DObjectArray> fonts_;
    int32_t current_ = 0;
};
