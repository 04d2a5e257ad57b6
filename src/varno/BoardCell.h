#pragma once
// One cell of the board or of the launcher row, or one preview slot: the
// cube it holds and how it is drawn right now. A plain value, so a board
// copies as one block.
#include <cstdint>

// The board's 192 cells in three layers of an 8 x 8 diamond, then the 16
// launcher cells below them.
inline constexpr int32_t kBoardCells = 192;
inline constexpr int32_t kLaunchers = 16;
inline constexpr int32_t kAllCells = kBoardCells + kLaunchers;

struct BoardCell {
    // Motion kinds.
    static constexpr int32_t kRest = 0;
    static constexpr int32_t kOverlay = 1;
    static constexpr int32_t kLift = 2;
    static constexpr int32_t kChainRemoval = 3;
    static constexpr int32_t kExplosion = 4;
    static constexpr int32_t kFlash = 5;
    static constexpr int32_t kCrumble = 6;
    static constexpr int32_t kDissolveLeft = 7;
    static constexpr int32_t kDissolveRight = 8;
    static constexpr int32_t kChange = 9;

    int32_t type = -1;
    int32_t x = 0;
    int32_t y = 0;
    int32_t motion = kRest;
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t overlay = -1;
    int32_t overlay2 = -1;
    int32_t previousLook = -1;
    int32_t frame = 0;
    int32_t frame2 = 0;
    int32_t effectFrame = 0;
    int32_t effect = -1;
    int32_t nextEffect = -1;
    int32_t alpha = -1;
    int32_t removedColour = -1;

    // Empty, at rest and opaque; the position stays.
    void reset()
    {
        type = -1;
        motion = kRest;
        dx = dy = 0;
        overlay = overlay2 = -1;
        frame = frame2 = effectFrame = 0;
        nextEffect = -1;
        alpha = -1;
    }
    // A new cube restarts the idle frames and ends a change of look.
    void setType(int32_t t)
    {
        type = t;
        frame = frame2 = 0;
        if (motion == kChange) {
            motion = kRest;
        }
    }
    // The cube drawn at an offset is gone; a crumble effect that a passing
    // cube was drawn over keeps running.
    void endOverlay()
    {
        if (motion != kCrumble) {
            motion = kRest;
        }
    }
};
