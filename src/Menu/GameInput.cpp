/*
 * Copies key and pointer state field by field between KeyState and the current GUIInput, one
 * function for each direction. The two are not mirror images: the way in also carries the last key
 * code and the pointer's present and previous positions, and the way back leaves these as KeyState
 * has them.
 */
#include "src/Menu/GameInput.h"

#include "projects/guilib/GUIServices.h"
#include "src/gamelib/KeyState.h"

namespace {

// The game actions the widgets have flags for.
constexpr int32_t kUp = 0, kDown = 1, kLeft = 2, kRight = 3, kFire = 4, kSoftLeft = 9, kSoftRight = 10;

} // namespace

void syncKeysToWidgets()
{
    GUIInput& in = GUIInput::current();
    in.up = KeyState::actions[kUp];
    in.down = KeyState::actions[kDown];
    in.left = KeyState::actions[kLeft];
    in.right = KeyState::actions[kRight];
    in.fire = KeyState::actions[kFire];
    in.softLeft = KeyState::actions[kSoftLeft];
    in.softRight = KeyState::actions[kSoftRight];
    in.anyKey = KeyState::anyKey;
    in.lastKey = KeyState::lastKeyCode;
    in.pointerDown = KeyState::pointerPressed;
    in.dragging = KeyState::pointerDragged;
    in.pointerX = KeyState::pointerX;
    in.pointerY = KeyState::pointerY;
    in.previousX = KeyState::previousX;
    in.previousY = KeyState::previousY;
}

void syncKeysFromWidgets()
{
    const GUIInput& in = GUIInput::current();
    KeyState::actions[kUp] = in.up;
    KeyState::actions[kDown] = in.down;
    KeyState::actions[kLeft] = in.left;
    KeyState::actions[kRight] = in.right;
    KeyState::actions[kFire] = in.fire;
    KeyState::actions[kSoftLeft] = in.softLeft;
    KeyState::actions[kSoftRight] = in.softRight;
    // With this flag and the pointer flags below, a press the widgets have cleared is cleared for
    // the game too.
    KeyState::anyKey = in.anyKey;
    KeyState::pointerPressed = in.pointerDown;
    KeyState::pointerDragged = in.dragging;
}
