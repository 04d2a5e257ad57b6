/*
 * Queues key events and holds the flags and pointer state the game reads. Events enter by push and
 * leave by take, oldest first; turning a taken event into a flag is left to the caller, through
 * setAction. Both queue positions are -1 while the queue is empty. clearKeyFlags and resetKeyState
 * clear different sets of fields, and only the second empties the queue.
 */
#include "src/gamelib/KeyState.h"

#include <algorithm>

void KeyQueue::push(int32_t code, bool pressed)
{
    if (lastWritten_ < 0) {
        readPosition_ = 0;
    }
    if (lastWritten_ < kSize - 1) {
        ++lastWritten_;
    }
    keys_[lastWritten_] = Key {code, pressed};
}

bool KeyQueue::take(Key& key)
{
    if (readPosition_ < 0) {
        return false;
    }
    key = keys_[readPosition_];
    // The positions go back to the start only once the last event is out; slots already taken are
    // not reused before then.
    if (++readPosition_ > lastWritten_) {
        clear();
    }
    return true;
}

void KeyQueue::clear()
{
    readPosition_ = -1;
    lastWritten_ = -1;
}

int32_t KeyQueue::size() const
{
    return readPosition_ < 0 ? 0 : lastWritten_ - readPosition_ + 1;
}

void KeyState::clearKeyFlags()
{
    std::fill(std::begin(actions), std::end(actions), uint8_t(0));
    anyKey = 0;
    pointerPressed = 0;
    pointerDragged = 0;
}

void KeyState::resetKeyState()
{
    lastKeyCode = 0;
    std::fill(actions, actions + kActionVolumeUp, uint8_t(0));
    anyKey = 0;
    pointerDragged = 0;
    queue.clear();
}

bool KeyState::pointerInRect(int32_t left, int32_t top, int32_t right, int32_t bottom) const
{
    return pointerX >= left && pointerX <= right && pointerY >= top && pointerY <= bottom;
}

void KeyState::setAction(int32_t action, uint8_t value)
{
    if (action < 0 || action >= kGameActions || action == kActionStar || action == kActionPound) {
        return;
    }
    actions[action] = value;
    if (action == kActionSideUp) {
        actions[kActionUp] = value;
    } else if (action == kActionSideDown) {
        actions[kActionDown] = value;
    }
}

bool KeyState::followSequence(int32_t code)
{
    DintArray* places = sequence.get();
    if (!places) {
        return false;
    }
    const int32_t length = places->length;
    int32_t& p = sequencePosition;
    if (p >= length - 5 && p < length) {
        // The last five places take whatever code arrives, less 48, so '7' (55) is stored as 7.
        // The digits 1 2 3 4 5 give level 12 and amount 345.
        places->at(p) = code - 48;
        if (++p >= length) {
            p = 0;
            sequenceLevel = places->at(length - 5) * 10 + places->at(length - 4);
            sequenceAmount = (places->at(length - 3) * 10 + places->at(length - 2)) * 10 + places->at(length - 1);
            sequenceCompleted = 1;
        }
        return true;
    }
    // A wrong key starts over at place 0 without being compared with it.
    p = (p >= 0 && p < length && places->at(p) == code) ? p + 1 : 0;
    return false;
}
