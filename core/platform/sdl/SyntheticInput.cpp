#include "platform/SyntheticInput.h"

#include "platform/Window.h"
#include "platform/sdl/KeyCodes.h"
#include "platform/sdl/WindowState.h"

namespace platform {

bool pushKey(Window& window, int virtualKey, bool down, bool repeat)
{
    int sym = sdlKeyFromVirtualKey(virtualKey);
    if (sym == 0)
        return false;
    SDL_Event e {};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(windowState(window).window);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    return SDL_PushEvent(&e) == 1;
}

void pushPointer(Window& window, PointerAction action, int windowX, int windowY, bool buttonHeld)
{
    SDL_Event e {};
    Uint32 id = SDL_GetWindowID(windowState(window).window);
    if (action == PointerAction::Move) {
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = id;
        e.motion.x = windowX;
        e.motion.y = windowY;
        e.motion.state = buttonHeld ? SDL_BUTTON_LMASK : 0;
    } else {
        e.type = action == PointerAction::Press ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = id;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = action == PointerAction::Press ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = windowX;
        e.button.y = windowY;
    }
    SDL_PushEvent(&e);
}

void pushFocus(Window& window, bool gained)
{
    SDL_Event e {};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(windowState(window).window);
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
}

}  // namespace platform
