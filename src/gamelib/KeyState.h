#pragma once
// The game's input state, read and cleared by the game, the widgets, the
// board and the input screens: the action flags of the last key events taken
// one per frame, the pointer, and the key sequence.
#include "basalt/src/common/lang/DPrimitives.h"

#include <cstdint>

struct KeyState {
    static constexpr int32_t kActions = 18;

    // Code of the last key event taken from the queue.
    static int32_t lastKeyCode;
    // One flag per game action (0 up, 1 down, 2 left, 3 right, 4 fire, 5-8 the
    // keys 1, 3, 7, 9, 9 and 10 soft keys, 13-17); actions 11 and 12 have none.
    static uint8_t actions[kActions];
    // Set by every key press; cleared only by clearKeyFlags and resetKeyState.
    static uint8_t anyKey;
    static uint8_t pointerPressed;
    static uint8_t pointerDragged;
    // Last pressed, dragged or released position.
    static int32_t pointerX, pointerY;
    // The press position, then the position before the last drag step.
    static int32_t previousX, previousY;
    // Last position of a move with no button down.
    static int32_t hoverX, hoverY;
    // Time of the last accepted press (milliseconds of the tick clock).
    static int64_t pressTime;

    // Key sequence: key codes to press in order, then the digit places; made
    // by the game controller.
    static DRef<DintArray> sequence;
    static int32_t sequencePosition;
    // What a completed sequence yields: a two-digit and a three-digit number.
    static int32_t sequenceLevel;
    static int32_t sequenceAmount;
    static uint8_t sequenceCompleted;
};

// Clears every action flag, the any-key flag and the pointer pressed and
// dragged flags; keeps the codes, positions, the queue and the sequence.
void clearKeyFlags();
// Last key code 0; the flags of actions 0 to 15, any-key and dragged
// cleared; the key queue emptied. Actions 16 and 17, pointer-pressed and the
// sequence stay.
void resetKeyState();
// The keys that mean "back" on a desktop keyboard: Escape (the handheld's
// back key), Backspace and Pause. A back key without a game action of its
// own takes the right soft key's, which is the way back wherever a screen
// has one.
constexpr int32_t kEscapeKey = 27, kBackspaceKey = 8, kPauseKey = 19;
inline bool isBackKey(int32_t code)
{
    return code == kEscapeKey || code == kBackspaceKey || code == kPauseKey;
}
// Whether the pointer position lies within the rectangle, bounds inclusive.
bool pointerInRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
