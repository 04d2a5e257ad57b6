#include "platform/sdl/KeyCodes.h"

#include "platform/VirtualKeys.h"

#include <SDL.h>

#include <utility>

namespace platform {
namespace {

// SDL key code → virtual-key code of the keys a handheld or its keyboard has.
// Letters and digits are handled by range below.
constexpr std::pair<int, int> kKeys[] = {
    {SDLK_BACKSPACE, kKeyBackspace},
    {SDLK_TAB, kKeyTab},
    {SDLK_CLEAR, kKeyClear},
    {SDLK_RETURN, kKeyReturn},
    {SDLK_KP_ENTER, kKeyReturn},
    {SDLK_LSHIFT, kKeyShift},
    {SDLK_RSHIFT, kKeyShift},
    {SDLK_LCTRL, kKeyControl},
    {SDLK_RCTRL, kKeyControl},
    {SDLK_LALT, kKeyAlt},
    {SDLK_RALT, kKeyAlt},
    {SDLK_PAUSE, kKeyPause},
    {SDLK_CAPSLOCK, kKeyCapsLock},
    {SDLK_ESCAPE, kKeyEscape},
    {SDLK_SPACE, kKeySpace},
    {SDLK_PAGEUP, kKeyPageUp},
    {SDLK_PAGEDOWN, kKeyPageDown},
    {SDLK_END, kKeyEnd},
    {SDLK_HOME, kKeyHome},
    {SDLK_LEFT, kKeyLeft},
    {SDLK_UP, kKeyUp},
    {SDLK_RIGHT, kKeyRight},
    {SDLK_DOWN, kKeyDown},
    {SDLK_INSERT, kKeyInsert},
    {SDLK_DELETE, kKeyDelete},
    {SDLK_LGUI, kKeyLeftWindows},
    {SDLK_RGUI, kKeyRightWindows},
    {SDLK_APPLICATION, kKeyApplication},
    {SDLK_KP_0, kKeyNumpad0},
    {SDLK_KP_1, kKeyNumpad0 + 1},
    {SDLK_KP_2, kKeyNumpad0 + 2},
    {SDLK_KP_3, kKeyNumpad0 + 3},
    {SDLK_KP_4, kKeyNumpad0 + 4},
    {SDLK_KP_5, kKeyNumpad0 + 5},
    {SDLK_KP_6, kKeyNumpad0 + 6},
    {SDLK_KP_7, kKeyNumpad0 + 7},
    {SDLK_KP_8, kKeyNumpad0 + 8},
    {SDLK_KP_9, kKeyNumpad0 + 9},
    {SDLK_KP_MULTIPLY, kKeyMultiply},
    {SDLK_KP_PLUS, kKeyAdd},
    {SDLK_KP_MINUS, kKeySubtract},
    {SDLK_KP_PERIOD, kKeyDecimal},
    {SDLK_KP_DIVIDE, kKeyDivide},
    {SDLK_F1, kKeyF1},
    {SDLK_F2, kKeyF2},
    {SDLK_F3, kKeyF3},
    {SDLK_F4, kKeyF4},
    {SDLK_F5, kKeyF5},
    {SDLK_F6, kKeyF6},
    {SDLK_F7, kKeyF7},
    {SDLK_F8, kKeyF8},
    {SDLK_F9, kKeyF9},
    {SDLK_F10, kKeyF10},
    {SDLK_F11, kKeyF11},
    {SDLK_F12, kKeyF12},
    {SDLK_F13, kKeyF13},
    {SDLK_F14, kKeyF14},
    {SDLK_F15, kKeyF15},
    {SDLK_F16, kKeyF16},
    {SDLK_F17, kKeyF17},
    {SDLK_F18, kKeyF18},
    {SDLK_F19, kKeyF19},
    {SDLK_F20, kKeyF20},
    {SDLK_F21, kKeyF21},
    {SDLK_F22, kKeyF22},
    {SDLK_F23, kKeyF23},
    {SDLK_F24, kKeyF24},
    {SDLK_NUMLOCKCLEAR, kKeyNumLock},
    {SDLK_SCROLLLOCK, kKeyScrollLock},
    {SDLK_APP1, kKeyApp1},
    {SDLK_APP2, kKeyApp2},
    {SDLK_EXECUTE, kKeyExecute},
    {SDLK_MENU, kKeyMenu},
};

// A game controller's buttons → the desktop keys a player of the handheld
// would press for them: A the action (Enter), B back (Escape), X removes a
// letter (Backspace; back elsewhere, as Backspace is), Start the left soft
// key, Back the right one. The left stick gives the arrows too (the window).
constexpr std::pair<int, int> kControllerButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, kKeyReturn},
    {SDL_CONTROLLER_BUTTON_B, kKeyEscape},
    {SDL_CONTROLLER_BUTTON_X, kKeyBackspace},
    {SDL_CONTROLLER_BUTTON_START, kKeyF1},
    {SDL_CONTROLLER_BUTTON_BACK, kKeyF2},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, kKeyUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kKeyDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kKeyLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kKeyRight},
};

}  // namespace

int virtualKeyFromSdl(int sdlKey)
{
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z)
        return 'A' + (sdlKey - SDLK_a);
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9)
        return '0' + (sdlKey - SDLK_0);
    for (auto [sdl, vk] : kKeys)
        if (sdl == sdlKey)
            return vk;
    return 0;
}

int sdlKeyFromVirtualKey(int vk)
{
    if (vk >= 'A' && vk <= 'Z')
        return SDLK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return SDLK_0 + (vk - '0');
    for (auto [sdl, code] : kKeys)
        if (code == vk)
            return sdl;
    return 0;
}

int virtualKeyFromControllerButton(int button)
{
    for (auto [sdl, vk] : kControllerButtons)
        if (sdl == button)
            return vk;
    return 0;
}

}  // namespace platform
