#pragma once
// What the two window-surface back ends share; internal to core/platform/sdl.

#include "platform/sdl/WindowState.h"

namespace platform {

// Copies the device-sized surface src to the window surface at the window's
// scale (whole-factor, nearest) and shows it.
void presentScaled(WindowState& w, SDL_Surface* src, SDL_Surface*& stage);

// Reads the window surface as 0x00RRGGBB pixels.
bool readWindowSurface(WindowState& w, std::vector<uint32_t>& out, int& width, int& height);

}  // namespace platform
