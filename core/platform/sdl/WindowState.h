#pragma once
// SDL side of the window, shared by the window and the display back ends in
// this folder; nothing outside core/platform/sdl includes it.

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace platform {

struct WindowState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;  // made by the display kit while it is open
    int screenWidth = 0;
    int screenHeight = 0;
    int scale = 1;
    bool touchScreen = true;  // a SmartPhone has keys only: no pointer events
    bool foreground = true;
    bool buttonDown = false;
    bool stopDelivered = false;  // a stop asked by a signal was given as a Close event
    bool repaint = true;  // the window lost what it showed: the next frame is sent whole

    struct Timer {
        unsigned interval;
        uint64_t due;
    };
    std::map<int, Timer> timers;

    // Set by the back end that draws the window now, to read what it shows.
    std::function<bool(std::vector<uint32_t>&, int&, int&)> readBack;
};

class Window;
// The SDL side of an open window.
WindowState& windowState(Window& window);

}  // namespace platform
