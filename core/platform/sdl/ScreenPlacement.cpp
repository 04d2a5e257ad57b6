#include "platform/sdl/ScreenPlacement.h"

#include <algorithm>

namespace platform {

ScreenPlacement centredPlacement(int width, int height, int areaWidth, int areaHeight)
{
    ScreenPlacement p;
    if (width > 0 && height > 0)
        p.scale = std::max(1, std::min(areaWidth / width, areaHeight / height));
    p.left = (areaWidth - width * p.scale) / 2;
    p.top = (areaHeight - height * p.scale) / 2;
    return p;
}

int deviceCoordinate(int at, int offset, int scale, int limit)
{
    // Left of the screen the quotient rounds towards zero; the clamp takes it to 0 all the same.
    return std::clamp((at - offset) / scale, 0, limit - 1);
}

bool onScreen(const ScreenPlacement& p, int width, int height, int x, int y)
{
    return x >= p.left && y >= p.top && x < p.left + width * p.scale && y < p.top + height * p.scale;
}

}  // namespace platform
