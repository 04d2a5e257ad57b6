#pragma once
// What the two window-surface back ends share; internal to core/platform/sdl.

#include "platform/sdl/WindowState.h"

#include <cstdint>
#include <vector>

namespace platform {

// What a back end keeps between frames to show only what changed: the
// picture the window shows (device-sized, in the back end's format), the
// conversion stage, and the surface and place it was shown on.
struct ScaledPresenter {
    SDL_Surface* shown = nullptr;
    SDL_Surface* stage = nullptr;
    SDL_Surface* shownOn = nullptr;
    int shownWidth = 0, shownHeight = 0;
    ScreenPlacement shownAt;

    ScaledPresenter() = default;
    ScaledPresenter(const ScaledPresenter&) = delete;
    ScaledPresenter& operator=(const ScaledPresenter&) = delete;
    ~ScaledPresenter();
};

// Takes the part `take` of the device-sized surface src into the picture
// shown, and copies that picture to the window surface where the screen
// stands in it (placementIn: whole-factor, nearest; centred on black in full
// screen) and shows it. Only the rows where src differs from the picture
// within `take` are copied and sent; the whole picture after the window was
// exposed, resized or given a new surface.
void presentScaled(WindowState& w, const SDL_Surface* src, const SDL_Rect& take, ScaledPresenter& p);

// All of src.
inline SDL_Rect wholeOf(const SDL_Surface* src)
{
    return SDL_Rect {0, 0, src->w, src->h};
}

// Reads the window surface as 0x00RRGGBB pixels.
bool readWindowSurface(WindowState& w, std::vector<uint32_t>& out, int& width, int& height);

}  // namespace platform
