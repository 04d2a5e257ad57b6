#pragma once
// Sizes the rules need from the screen and the image sets: the screen, the
// cell box, the duel button and the frame counts of the board's animations,
// which time the removal effects.
#include <array>
#include <cstddef>
#include <cstdint>

struct BoardMetrics {
    static constexpr int32_t kGameAnimations = 133;

    int32_t screenW = 240;
    int32_t screenH = 320;
    // The box of animation 6 of the help-cube set.
    int32_t cellW = 26;
    int32_t cellH = 26;
    // The size of the duel state picture, the tap area that ends a decided duel.
    int32_t duelButtonW = 0;
    int32_t duelButtonH = 0;
    // Frame counts of the board's image-set animations by index.
    std::array<int16_t, kGameAnimations> gameFrames {};

    BoardMetrics() { gameFrames.fill(1); }

    int32_t frameCount(int32_t animation) const
    {
        return animation >= 0 && animation < kGameAnimations ? gameFrames[std::size_t(animation)] : 1;
    }
};
