#pragma once
// The board's pictures taken from the game's image sets, bitmap fonts and
// aim arrows. Sets that are not loaded draw nothing and measure empty.
#include "src/gamelib/ImageManager.h"
#include "src/varno/BoardArt.h"

class GameBoardArt : public BoardArt {
public:
    int32_t draw(DGraphics& g, int32_t set, int32_t animation, int32_t x, int32_t y, int32_t frame,
                 int32_t alpha) override;
    Box box(int32_t set, int32_t animation) override;
    int32_t frameCount(int32_t set, int32_t animation) override;
    bool point(int32_t set, int32_t animation, int32_t key, Box& out) override;
    void setFont(int32_t index) override;
    int32_t fontHeight() override;
    int32_t stringWidth(const DRef<DString>& text) override;
    void drawString(DGraphics& g, const DRef<DString>& text, int32_t x, int32_t y, int32_t anchor,
                    int32_t alpha) override;
    void drawBeam(DGraphics& g, int32_t side, int32_t x, int32_t y, int32_t anchor, int32_t alpha,
                  const DRef<DPaletteRaz>& palette) override;

    // The image set standing for a board set, null when not loaded.
    static DRef<ImageManager> setFor(int32_t set);
    // The set's animation, null when the set or the animation is missing.
    static DRef<Animation> animationOf(int32_t set, int32_t animation);
};
