#pragma once
// Game controllers' buttons and left sticks as the desktop keys they stand
// for; internal to core/platform/sdl and free of SDL (the window hands it
// SDL's controller events and the tick clock's time).
//
//   press / release  a controller's button that stands for a key went down or up
//   stick            the left stick moved: an arrow while it leans out of its dead zone
//   unplug           the keys a controller held go up
//   releaseAll       the keys every controller held go up
//   msUntilRepeat    time until a held arrow repeats
//   repeat           the held arrow's repeat, when it is due
//   stickDirection   the arrow a stick position gives
//
// A key goes down when its first holder presses it and up when its last
// lets go, so a d-pad arrow and the stick leaning the same way, or two
// controllers, make one press. The arrow pressed last repeats while held,
// after a delay, as a held key repeats.

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/Window.h"

namespace platform {

class ControllerKeys {
public:
    // The common desktop key repeat: half a second, then 25 a second.
    static constexpr uint64_t kRepeatDelayMs = 500;
    static constexpr uint64_t kRepeatIntervalMs = 40;
    // Stick lean on SDL's scale (32767 at the edge): an arrow starts at
    // kStickPress and lasts down to kStickRelease (the dead zone below it);
    // another direction takes over once it leans kStickSwitch further.
    static constexpr int kStickPress = 16384;
    static constexpr int kStickRelease = 8192;
    static constexpr int kStickSwitch = 4096;

    // `source` tells a controller's buttons apart (its button number).
    void press(int pad, int source, int key, uint64_t now, std::deque<WindowEvent>& out);
    void release(int pad, int source, std::deque<WindowEvent>& out);
    // x and y from -32768 (left, up) to 32767 (right, down).
    void stick(int pad, int x, int y, uint64_t now, std::deque<WindowEvent>& out);
    void unplug(int pad, std::deque<WindowEvent>& out);
    void releaseAll(std::deque<WindowEvent>& out);

    // -1 with nothing to repeat; 0 when the repeat is due.
    int64_t msUntilRepeat(uint64_t now) const;
    // A KeyDown with repeat set for the held arrow, when it is due.
    bool repeat(uint64_t now, WindowEvent& out);

private:
    struct Hold {
        int pad;
        int source;
        int key;
    };
    int holders(int key) const;
    void drop(std::vector<Hold>::iterator hold, std::deque<WindowEvent>& out);

    std::vector<Hold> held_;
    int repeatKey_ = 0;
    uint64_t repeatDue_ = 0;
};

// The arrow's virtual-key code a stick at (x, y) gives, with the arrow it
// gave so far (0 for none): 0 inside the dead zone.
int stickDirection(int x, int y, int current);

}  // namespace platform
