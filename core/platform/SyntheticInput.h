#pragma once
// Queues input as if the user had given it, through SDL's own queue, so the
// window's whole translation runs. For tests and scripted runs.
//
//   pushKey      a key press (or repeat) or release by virtual-key code
//   pushPointer  a stylus press, move or release at window pixels
//   pushFocus    the window gaining or losing activation

namespace platform {

class Window;

enum class PointerAction { Press, Move, Release };

// False when the code has no key on the desktop keyboard.
bool pushKey(Window& window, int virtualKey, bool down, bool repeat = false);
void pushPointer(Window& window, PointerAction action, int windowX, int windowY, bool buttonHeld);
void pushFocus(Window& window, bool gained);

}  // namespace platform
