#pragma once
// Where the device screen stands in the window, and which device pixel a
// window point falls on; internal to core/platform/sdl, and free of SDL so
// that the arithmetic can be checked on its own.
//
//   centredPlacement  the largest whole scale at which a screen fits an area, centred
//   deviceCoordinate  the device pixel column (or row) under a window coordinate
//   onScreen          whether a window point lies on the screen as placed

namespace platform {

// A whole enlargement and the window position of the screen's top-left
// corner; in a window that is just the screen's size, {scale, 0, 0}.
struct ScreenPlacement {
    int scale = 1;
    int left = 0;
    int top = 0;

    bool operator==(const ScreenPlacement&) const = default;
};

// The largest whole scale (at least 1) at which a width x height screen fits
// an area, centred in it; a screen larger than the area at scale 1 is
// centred all the same, its edges outside.
ScreenPlacement centredPlacement(int width, int height, int areaWidth, int areaHeight);

// The device pixel under window coordinate `at` along one axis, with the
// screen's placement offset there; clamped to [0, limit).
int deviceCoordinate(int at, int offset, int scale, int limit);

// Whether window point (x, y) lies on a width x height screen so placed.
bool onScreen(const ScreenPlacement& p, int width, int height, int x, int y);

}  // namespace platform
