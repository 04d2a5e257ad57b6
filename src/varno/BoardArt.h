#pragma once
// The pictures the board is painted from: the image sets of the board
// ("img/Game"), the avatars ("img/avatar"), the glows ("img/glows") and the
// help cubes ("img/HelpCubes"), the game's bitmap fonts and the aim beam.
// The game object fills it in over the game library's image sets and
// fonts; tests fill it with plain rectangles.
#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"
#include "basalt/src/razterizer/microedition/lcdui/DPaletteRaz.h"

#include <cstdint>

struct BoardMetrics;

class BoardArt {
public:
    enum Set : int32_t { kGame = 0, kAvatar = 1, kGlows = 2, kHelpCubes = 3 };

    // A rectangle relative to an animation's origin, or a point record.
    struct Box {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
    };

    virtual ~BoardArt() = default;

    // Draws a frame of an animation with its origin at (x, y): colour-keyed
    // with alpha -1, else at that alpha level. Returns frame + 1, or 0 when
    // that reaches the animation's frame count.
    virtual int32_t draw(
        DGraphics& g, int32_t set, int32_t animation, int32_t x, int32_t y, int32_t frame, int32_t alpha)
        = 0;
    // The box of frame 0 of an animation.
    virtual Box box(int32_t set, int32_t animation) = 0;
    // Frames of an animation; 0 when the set has no such animation.
    virtual int32_t frameCount(int32_t set, int32_t animation) = 0;
    // The point record with the key in frame 0; false when there is none.
    virtual bool point(int32_t set, int32_t animation, int32_t key, Box& out) = 0;

    // The game's bitmap fonts the board writes with, by their slot in the
    // game's set (FontSet, whose names these are).
    enum Font : int32_t { kGameFont = 4, kScoreFont = 5, kTimeFont = 6 };

    // The font the string operations use, by slot.
    virtual void setFont(int32_t index) = 0;
    virtual int32_t fontHeight() = 0;
    virtual int32_t stringWidth(const DRef<DString>& text) = 0;
    virtual void drawString(
        DGraphics& g, const DRef<DString>& text, int32_t x, int32_t y, int32_t anchor, int32_t alpha)
        = 0;
    // A string that belongs in a box on the screen (a panel's field, a
    // banner): drawn as drawString; an art that can tell draws of the box.
    virtual void drawStringIn(
        DGraphics& g, const DRef<DString>& text, const Box& box, int32_t x, int32_t y, int32_t anchor, int32_t alpha)
    {
        (void)box;
        drawString(g, text, x, y, anchor, alpha);
    }

    // The aim beam (side 1: the image for launchers 0..7; side 0: its
    // mirror) at an alpha level through an optional palette.
    virtual void drawBeam(DGraphics& g, int32_t side, int32_t x, int32_t y, int32_t anchor, int32_t alpha,
        const DRef<DPaletteRaz>& palette)
        = 0;
};

// The board's sizes taken from the art for a screen of w x h.
BoardMetrics boardMetricsFrom(BoardArt& art, int32_t screenW, int32_t screenH);
