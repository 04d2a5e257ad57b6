#pragma once
// What one frame works with, handed down from the application's step to the
// game and the widget engine: the input the canvas gathered (read and
// cleared by whoever takes it), the graphics context of the screen and the
// screen's size.
#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"
#include "src/gamelib/KeyState.h"

#include <cstdint>

struct Frame {
    KeyState& input;
    // Null where the frame draws nothing (a test that only updates).
    DRef<DGraphics> graphics;
    int32_t width = 0;
    int32_t height = 0;
};
