/*
 * Turns button and stick changes into key events through one list of holds, each a controller, a
 * source and a key. Presses add a hold and every removal goes through drop, so KeyDown and KeyUp
 * depend on how many holds share the key. The stick is one more source, whose key may change while
 * held. Repeats are not queued here: the caller polls for them, on the same clock it passes to
 * press.
 */
#include "platform/sdl/ControllerKeys.h"

#include <algorithm>
#include <cstdlib>

#include "platform/VirtualKeys.h"

namespace platform {
namespace {

// The stick's place among a controller's key sources; buttons count from 0.
constexpr int kStickSource = -1;

bool isArrow(int key)
{
    return key == kKeyLeft || key == kKeyUp || key == kKeyRight || key == kKeyDown;
}

WindowEvent keyEvent(int key, bool down, bool repeat = false)
{
    WindowEvent e;
    e.type = down ? WindowEvent::KeyDown : WindowEvent::KeyUp;
    e.key = key;
    e.repeat = repeat;
    return e;
}

// How far the stick leans towards an arrow (negative: away from it).
int lean(int arrow, int x, int y)
{
    switch (arrow) {
    case kKeyLeft: return -x;
    case kKeyRight: return x;
    case kKeyUp: return -y;
    case kKeyDown: return y;
    default: return 0;
    }
}

}  // namespace

int stickDirection(int x, int y, int current)
{
    // A tie goes to the vertical arrow, and a centred stick gives Down with strength 0, which the
    // thresholds below turn away.
    const int strongest = std::abs(x) > std::abs(y) ? (x < 0 ? kKeyLeft : kKeyRight) : (y < 0 ? kKeyUp : kKeyDown);
    const int strength = lean(strongest, x, y);
    // With Right held at x = 16000, y = 19000 leads by only 3000 and Right stays; y = 20096 leads
    // by 4096 and Down takes over.
    if (current != 0 && lean(current, x, y) >= ControllerKeys::kStickRelease) {
        // A stick held near a diagonal keeps its arrow rather than flicker between two.
        const bool overtaken = strongest != current && strength >= ControllerKeys::kStickPress
            && strength - lean(current, x, y) >= ControllerKeys::kStickSwitch;
        return overtaken ? strongest : current;
    }
    return strength >= ControllerKeys::kStickPress ? strongest : 0;
}

int ControllerKeys::holders(int key) const
{
    return static_cast<int>(std::count_if(held_.begin(), held_.end(), [key](const Hold& h) { return h.key == key; }));
}

void ControllerKeys::press(int pad, int source, int key, uint64_t now, std::deque<WindowEvent>& out)
{
    // One hold per source, so that a single release undoes a repeated press.
    if (key == 0
        || std::any_of(held_.begin(), held_.end(), [&](const Hold& h) { return h.pad == pad && h.source == source; }))
        return;
    held_.push_back(Hold {pad, source, key});
    if (holders(key) == 1)
        out.push_back(keyEvent(key, true));
    // A second holder of an arrow already down queues no KeyDown but still restarts the delay.
    if (isArrow(key)) {
        repeatKey_ = key;
        repeatDue_ = now + kRepeatDelayMs;
    }
}

void ControllerKeys::drop(std::vector<Hold>::iterator hold, std::deque<WindowEvent>& out)
{
    // Copied first, because erasing invalidates the iterator.
    const int key = hold->key;
    held_.erase(hold);
    if (holders(key) > 0)
        return;
    out.push_back(keyEvent(key, false));
    if (key == repeatKey_)
        repeatKey_ = 0;
}

void ControllerKeys::release(int pad, int source, std::deque<WindowEvent>& out)
{
    auto it
        = std::find_if(held_.begin(), held_.end(), [&](const Hold& h) { return h.pad == pad && h.source == source; });
    if (it != held_.end())
        drop(it, out);
}

void ControllerKeys::stick(int pad, int x, int y, uint64_t now, std::deque<WindowEvent>& out)
{
    auto it = std::find_if(
        held_.begin(), held_.end(), [&](const Hold& h) { return h.pad == pad && h.source == kStickSource; });
    const int current = it == held_.end() ? 0 : it->key;
    const int next = stickDirection(x, y, current);
    if (next == current)
        return;
    // The old arrow's KeyUp is queued before the new one's KeyDown. A stick back at rest has next
    // 0, which press ignores.
    if (it != held_.end())
        drop(it, out);
    press(pad, kStickSource, next, now, out);
}

void ControllerKeys::unplug(int pad, std::deque<WindowEvent>& out)
{
    const auto ofPad = [pad](const Hold& h) { return h.pad == pad; };
    // Searched afresh each round, since drop erases from the vector.
    for (auto it = std::find_if(held_.begin(), held_.end(), ofPad); it != held_.end();
         it = std::find_if(held_.begin(), held_.end(), ofPad))
        drop(it, out);
}

void ControllerKeys::releaseAll(std::deque<WindowEvent>& out)
{
    while (!held_.empty())
        drop(held_.begin(), out);
}

int64_t ControllerKeys::msUntilRepeat(uint64_t now) const
{
    if (repeatKey_ == 0)
        return -1;
    // Compared before subtracting, as the unsigned difference would wrap once the time has passed.
    return repeatDue_ <= now ? 0 : static_cast<int64_t>(repeatDue_ - now);
}

bool ControllerKeys::repeat(uint64_t now, WindowEvent& out)
{
    if (msUntilRepeat(now) != 0)
        return false;
    // A late pump gets one repeat, not a burst of the ones it missed.
    repeatDue_ = now + kRepeatIntervalMs;
    out = keyEvent(repeatKey_, true, true);
    return true;
}

}  // namespace platform
