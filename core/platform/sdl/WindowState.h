#pragma once
// SDL side of the window, shared by the window and the display back ends in
// this folder; nothing outside core/platform/sdl includes it.

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "platform/Window.h"
#include "platform/sdl/ControllerKeys.h"
#include "platform/sdl/ScreenPlacement.h"

namespace platform {

struct WindowState {
    SDL_Window* window = nullptr;
    bool kitOpen = false;  // a display of the kit draws the window
    int screenWidth = 0;
    int screenHeight = 0;
    int scale = 1;
    bool touchScreen = true;  // a SmartPhone has keys only: no pointer events
    bool foreground = true;
    bool buttonDown = false;  // a press on the screen is in progress
    bool pressOffScreen
        = false;  // a press in the black around the full-screen picture: its drag and release are dropped
    // The Enter key (SDL key code) whose press with Alt switched full screen
    // and is still held: its repeats and release are the window's too.
    int enterSwitched = SDLK_UNKNOWN;
    bool stopDelivered = false;  // a stop asked by a signal was given as a Close event
    bool lossDelivered = false;  // the display's loss was given as a DisplayLost event
    bool repaint = true;  // the window lost what it showed: the next frame is sent whole

    struct Timer {
        unsigned interval;
        uint64_t due;
    };
    std::map<int, Timer> timers;

    // Window events made beyond the first by one SDL event, given out first.
    std::deque<WindowEvent> pending;
    // The game controllers open, by joystick instance id, and the keys they hold.
    std::map<int, SDL_GameController*> controllers;
    ControllerKeys controllerKeys;

    // Set by the back end that draws the window now, to read what it shows.
    std::function<bool(std::vector<uint32_t>&, int&, int&)> readBack;
};

class Window;
// The SDL side of an open window.
WindowState& windowState(Window& window);

// Where the device screen stands in an area of the window's (its surface):
// at the window's scale in its corner, and in full
// screen at the largest whole scale that fits, centred.
ScreenPlacement placementIn(const WindowState& w, int areaWidth, int areaHeight);

}  // namespace platform
