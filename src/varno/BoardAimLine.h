#pragma once
// Where the aim line runs and how bright it pulses; drawn by the painter.
#include "src/varno/CubeType.h"

#include <cstdint>

struct BoardAimLine {
    int32_t x0 = 0;
    int32_t y0 = 0;
    // 1 for launchers 0..7, 0 for 8..15.
    int32_t side = 0;
    int32_t level = 180;
    int32_t step = 4;
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t colour1 = -1;
    int32_t colour2 = -1;

    void set(int32_t ax0, int32_t ay0, int32_t aside, int32_t ax1, int32_t ay1, int32_t targetType)
    {
        x0 = ax0;
        y0 = ay0;
        side = aside;
        x1 = ax1;
        y1 = ay1;
        colour1 = colour2 = -1;
        if (cube::isTwoColourCube(targetType)) {
            cube::cubeColorPair(targetType, colour1, colour2);
        } else {
            colour1 = cube::cubeColor(targetType);
        }
    }
    // Swings the level between 148 and 252 in steps of 4.
    void pulse()
    {
        level += step;
        if (level >= 250 || level <= 150) {
            step = -step;
        }
    }
};
