#pragma once
// Queues input as if the user had given it, through SDL's own queue, so the
// window's whole translation runs. For tests and scripted runs.
//
//   pushKey      a key press (or repeat) or release by virtual-key code, Alt held or not
//   pushKeypadEnter  the same of the numeric keypad's Enter (virtual key Return as well)
//   pushPointer  a stylus press, move or release at window pixels
//   pushFocus    the window gaining or losing activation
//   attachVirtualController / detachVirtualController
//                a game controller of SDL's own plugged in or out
//   setControllerButton / setControllerStick
//                its buttons pressed or released, its left stick moved

#include <string>

namespace platform {

class Window;

enum class PointerAction { Press, Move, Release };

// False when the code has no key on the desktop keyboard.
bool pushKey(Window& window, int virtualKey, bool down, bool repeat = false, bool altHeld = false);
void pushKeypadEnter(Window& window, bool down, bool repeat = false, bool altHeld = false);
void pushPointer(Window& window, PointerAction action, int windowX, int windowY, bool buttonHeld);
void pushFocus(Window& window, bool gained);

// A game controller's buttons, in the order of SDL's game controller layer.
enum class ControllerButton {
    A,
    B,
    X,
    Y,
    Back,
    Guide,
    Start,
    LeftStick,
    RightStick,
    LeftShoulder,
    RightShoulder,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight
};

// Plugs in a virtual game controller (the window must be open, as it starts
// SDL's controller layer); its id, or -1 with the reason in error.
int attachVirtualController(std::string& error);
// Unplugs it; false for an id that is not plugged in.
bool detachVirtualController(int id);
// Each takes effect at the window's next pump, as a real controller's does.
void setControllerButton(int id, ControllerButton button, bool down);
// The left stick, x and y from -32768 (left, up) to 32767 (right, down).
void setControllerStick(int id, int x, int y);

}  // namespace platform
