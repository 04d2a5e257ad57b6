#pragma once
// What the two window-surface back ends share; internal to core/platform/sdl.

#include "platform/sdl/WindowState.h"

#include <cstdint>
#include <vector>

namespace platform {

// What a back end keeps between frames to show only what changed: the
// conversion stage and the picture last shown, with the surface it went to.
struct ScaledPresenter {
    SDL_Surface* stage = nullptr;
    SDL_Surface* shownOn = nullptr;
    int shownWidth = 0, shownHeight = 0;
    ScreenPlacement shownAt;
    std::vector<uint8_t> shown;

    ScaledPresenter() = default;
    ScaledPresenter(const ScaledPresenter&) = delete;
    ScaledPresenter& operator=(const ScaledPresenter&) = delete;
    ~ScaledPresenter();
};

// Copies the device-sized surface src to the window surface where the
// screen stands in it (placementIn: whole-factor, nearest; centred on black
// in full screen) and shows it. Only the rows that differ from the picture
// last shown are copied and sent; all of them after the window was exposed,
// resized or given a new surface.
void presentScaled(WindowState& w, SDL_Surface* src, ScaledPresenter& p);

// Reads the window surface as 0x00RRGGBB pixels.
bool readWindowSurface(WindowState& w, std::vector<uint32_t>& out, int& width, int& height);

}  // namespace platform
