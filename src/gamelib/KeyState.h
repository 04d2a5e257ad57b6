#pragma once
// The game's input state, owned by the canvas and read and cleared by the
// game, the widgets, the board and the input screens: the action flags of the
// last key events taken one per frame, the pointer, the key sequence and the
// queue of key events not yet taken.
//
// A key is recoded on its way from the window to the board: the engine turns
// the window's key code into the device's (GameEngine::deviceKey), the
// canvas's entry point remaps that by its input mode's key table
// (DCanvas::keyPressedRemapped), the frame step turns the result into a game
// action's flag here (ScreenCanvas), and the board's host hands the flags on
// as the board's own keys (GameBoardHost). The widgets read the flags as they
// are.
#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/win/microedition/lcdui/DCanvas.h"
#include "platform/VirtualKeys.h"

#include <cstdint>

// The game actions the canvas maps keys to; the key state holds one pressed
// flag for each, except the "*" and "#" actions, which have none.
enum GameAction : int32_t {
    kActionUp = 0,
    kActionDown = 1,
    kActionLeft = 2,
    kActionRight = 3,
    kActionFire = 4,
    // The keys 1, 3, 7 and 9.
    kActionKey1 = 5,
    kActionKey3 = 6,
    kActionKey7 = 7,
    kActionKey9 = 8,
    kActionSoftLeft = 9,
    kActionSoftRight = 10,
    kActionStar = 11,
    kActionPound = 12,
    // The key the application queues when it is paused (kSuspendKey).
    kActionSuspend = 13,
    // Reached only through bindings; each also sets up or down.
    kActionSideUp = 14,
    kActionSideDown = 15,
    kActionVolumeUp = 16,
    kActionVolumeDown = 17,
    kGameActions = 18,
};

// Key events in arrival order, taken one per frame.
class KeyQueue {
public:
    static constexpr int32_t kSize = 1024;

    struct Key {
        int32_t code;
        bool pressed;
    };

    // When full, each further event replaces the last one.
    void push(int32_t code, bool pressed);
    // Takes the oldest event into key; false when the queue is empty.
    bool take(Key& key);
    void clear();
    // Number of events not yet taken.
    int32_t size() const;

private:
    Key keys_[kSize] = {};
    int32_t readPosition_ = -1;
    int32_t lastWritten_ = -1;
};

class KeyState {
public:
    // Clears every action flag, the any-key flag and the pointer pressed and
    // dragged flags; keeps the codes, positions, the queue and the sequence.
    void clearKeyFlags();
    // Last key code 0; the flags of every action up to the side keys,
    // any-key and dragged cleared; the key queue emptied. The volume keys'
    // flags, pointer-pressed and the sequence stay.
    void resetKeyState();
    // Whether the pointer position lies within the rectangle, bounds inclusive.
    bool pointerInRect(int32_t left, int32_t top, int32_t right, int32_t bottom) const;
    // Sets the flag of a game action (the side keys also set up and down);
    // actions without a flag, and codes that are no action, change nothing.
    void setAction(int32_t action, uint8_t value);
    // The sequence's digit places fill from keys that reach no game action;
    // true when the key press was used up by them.
    bool followSequence(int32_t code);

    // Code of the last key event taken from the queue.
    int32_t lastKeyCode = 0;
    // One flag per game action, indexed by GameAction; "*" and "#" stay 0.
    uint8_t actions[kGameActions] = {};
    // Set when a key press is taken from the queue (or a tap stands for a
    // key), so that with the last key code it names that press; never by a
    // release, nor by a press the key sequence used up. Cleared only by
    // clearKeyFlags and resetKeyState.
    uint8_t anyKey = 0;
    uint8_t pointerPressed = 0;
    uint8_t pointerDragged = 0;
    // Last pressed, dragged or released position.
    int32_t pointerX = 0, pointerY = 0;
    // The press position, then the position before the last drag step.
    int32_t previousX = 0, previousY = 0;
    // Last position of a move with no button down.
    int32_t hoverX = 0, hoverY = 0;
    // Time of the last accepted press (milliseconds of the tick clock).
    int64_t pressTime = 0;

    // Key sequence: key codes to press in order, then the digit places; made
    // by the game controller.
    DRef<DintArray> sequence;
    int32_t sequencePosition = 0;
    // What a completed sequence yields: a two-digit and a three-digit number.
    int32_t sequenceLevel = 0;
    int32_t sequenceAmount = 0;
    uint8_t sequenceCompleted = 0;

    KeyQueue queue;
};

// The keys that mean "back" on a desktop keyboard: Escape (the handheld's
// back key), Backspace and Pause. A back key without a game action of its
// own takes the right soft key's, which is the way back wherever a screen
// has one.
constexpr int32_t kEscapeKey = platform::kKeyEscape, kBackspaceKey = platform::kKeyBackspace,
                  kPauseKey = platform::kKeyPause;
// The handheld's own codes the game names: the left soft key's (the exit
// button's key), and the one the application queues, pressed and released,
// when it is paused (kActionSuspend).
constexpr int32_t kHandheldSoftLeftKey = KEY_PHONE_SOFT_LEFT, kSuspendKey = -4;
inline bool isBackKey(int32_t code)
{
    return code == kEscapeKey || code == kBackspaceKey || code == kPauseKey;
}
