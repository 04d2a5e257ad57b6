/*
 * Feeds made-up keyboard, pointer, focus and controller input into SDL, so that it passes through
 * the same translation as real input. Keys, pointer and focus become SDL events pushed on the
 * queue. Controllers are SDL virtual joysticks: attaching one yields an id, which the button,
 * stick and detach calls look up in a shared map under one mutex.
 */
#include "platform/SyntheticInput.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/Window.h"
#include "platform/sdl/KeyCodes.h"
#include "platform/sdl/WindowState.h"

namespace platform {

namespace {

bool pushSdlKey(Window& window, SDL_Keycode sym, bool down, bool repeat, bool altHeld)
{
    SDL_Event e {};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(windowState(window).window);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    // The window's full screen switch reads Alt from this field, so Enter with altHeld set toggles
    // full screen as a real Alt+Enter does.
    e.key.keysym.mod = altHeld ? KMOD_LALT : KMOD_NONE;
    // SDL returns 1 for a queued event, 0 for a filtered one and a negative number on error, so
    // true means queued.
    return SDL_PushEvent(&e) == 1;
}

}  // namespace

bool pushKey(Window& window, int virtualKey, bool down, bool repeat, bool altHeld)
{
    // 0 stands for a virtual key without an SDL counterpart; nothing is pushed for it.
    const int sym = sdlKeyFromVirtualKey(virtualKey);
    return sym != 0 && pushSdlKey(window, sym, down, repeat, altHeld);
}

void pushKeypadEnter(Window& window, bool down, bool repeat, bool altHeld)
{
    // Names SDL's key directly instead of going through the virtual-key lookup.
    pushSdlKey(window, SDLK_KP_ENTER, down, repeat, altHeld);
}

// Coordinates are window points, not device pixels: in a window at scale 2, x = 101 ends up on
// device column 50. buttonHeld matters for Move alone.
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
    // The window drops window events that carry another window's id, so the id must be filled in.
    e.window.windowID = SDL_GetWindowID(windowState(window).window);
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
}

namespace {

// A virtual controller's buttons are SDL's, in its order (see attachVirtualController).
static_assert(static_cast<int>(ControllerButton::A) == SDL_CONTROLLER_BUTTON_A
    && static_cast<int>(ControllerButton::Start) == SDL_CONTROLLER_BUTTON_START
    && static_cast<int>(ControllerButton::DpadRight) == SDL_CONTROLLER_BUTTON_DPAD_RIGHT);

// The virtual controllers plugged in, by joystick instance id; the script
// of a test may drive them from a thread of its own.
std::mutex g_virtualMutex;
// Holds the open joysticks from attach to detach; touch it only with g_virtualMutex held.
std::map<int, SDL_Joystick*> g_virtual;

// The caller must hold g_virtualMutex, and for as long as it uses the pointer, since a detach
// closes the joystick.
SDL_Joystick* virtualController(int id)
{
    auto it = g_virtual.find(id);
    return it == g_virtual.end() ? nullptr : it->second;
}

}  // namespace

int attachVirtualController(std::string& error)
{
    std::lock_guard<std::mutex> lock(g_virtualMutex);
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
        error = "SDL's game controller layer is not running";
        return -1;
    }
    // Asking for SDL's full number of axes and buttons lets its controller constants serve
    // directly as indices on the joystick.
    const int index = SDL_JoystickAttachVirtual(
        SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0) {
        error = SDL_GetError();
        return -1;
    }
    if (!SDL_IsGameController(index)) {
        // SDL before 2.24 knows no mapping of its virtual controllers: buttons
        // and axes in the order of its game controller layer.
        char guid[33];
        // The GUID is written as 32 hex digits, which with the terminating zero fill the 33 bytes.
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
        SDL_GameControllerAddMapping((std::string(guid)
            + ",Virtual Controller,a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,rightstick:b8,"
              "leftshoulder:b9,rightshoulder:b10,dpup:b11,dpdown:b12,dpleft:b13,dpright:b14,leftx:a0,lefty:a1,"
              "rightx:a2,righty:a3,lefttrigger:a4,righttrigger:a5")
                                         .c_str());
    }
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    if (!joystick) {
        error = SDL_GetError();
        // The virtual device exists by now though opening it failed, so it is taken away again.
        SDL_JoystickDetachVirtual(index);
        return -1;
    }
    // A device index shifts as controllers come and go; the instance id stays the same while the
    // device is attached, so it is the key.
    const int id = SDL_JoystickInstanceID(joystick);
    g_virtual[id] = joystick;
    return id;
}

bool detachVirtualController(int id)
{
    std::lock_guard<std::mutex> lock(g_virtualMutex);
    SDL_Joystick* joystick = virtualController(id);
    if (!joystick)
        return false;
    g_virtual.erase(id);
    SDL_JoystickClose(joystick);
    // SDL detaches by device index, so the current index is searched for by id: the controller
    // with id 5 may stand at index 0 by now. False when none matches.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id)
            return SDL_JoystickDetachVirtual(i) == 0;
    return false;
}

void setControllerButton(int id, ControllerButton button, bool down)
{
    std::lock_guard<std::mutex> lock(g_virtualMutex);
    // An unknown or already detached id is ignored.
    if (SDL_Joystick* joystick = virtualController(id))
        SDL_JoystickSetVirtualButton(joystick, static_cast<int>(button), down ? SDL_PRESSED : SDL_RELEASED);
}

void setControllerStick(int id, int x, int y)
{
    std::lock_guard<std::mutex> lock(g_virtualMutex);
    if (SDL_Joystick* joystick = virtualController(id)) {
        // Clamped before the cast: 40000 becomes 32767, where the bare cast to 16 bits would turn
        // it into -25536.
        SDL_JoystickSetVirtualAxis(
            joystick, SDL_CONTROLLER_AXIS_LEFTX, static_cast<Sint16>(std::clamp(x, -32768, 32767)));
        SDL_JoystickSetVirtualAxis(
            joystick, SDL_CONTROLLER_AXIS_LEFTY, static_cast<Sint16>(std::clamp(y, -32768, 32767)));
    }
}

}  // namespace platform
