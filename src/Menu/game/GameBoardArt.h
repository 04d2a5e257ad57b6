#pragma once
// The board's pictures taken from the game's image sets, bitmap fonts and
// aim arrows, whichever are loaded at the moment. Sets that are not loaded
// draw nothing and measure empty.
#include "src/Menu/game/GameAssets.h"
#include "src/gamelib/ImageManager.h"
#include "src/varno/game/BoardImageArt.h"

class GameBoardArt : public BoardImageArt {
public:
    explicit GameBoardArt(const GameAssets& assets) : assets_(assets) {}

    // The game's image set standing for a board set, null when not loaded.
    DRef<ImageManager> imageSet(int32_t set) const override;
    // The game's aim arrow of the side, null before they are loaded.
    DRef<DImage> beam(int32_t side) const override;
    // The game's fonts.
    const DRef<FontSet>& fonts() const override { return assets_.fonts(); }

private:
    const GameAssets& assets_;
};
