#pragma once
// The board's pictures taken from the game's image sets, bitmap fonts and
// aim arrows, whichever are loaded at the moment. Sets that are not loaded
// draw nothing and measure empty.
#include "src/gamelib/ImageManager.h"
#include "src/varno/game/BoardImageArt.h"

class GameBoardArt : public BoardImageArt {
public:
    // The game's image set standing for a board set, null when not loaded.
    DRef<ImageManager> imageSet(int32_t set) const override { return setFor(set); }
    // The game's aim arrow of the side, null before they are loaded.
    DRef<DImage> beam(int32_t side) const override;

    static DRef<ImageManager> setFor(int32_t set);
};
