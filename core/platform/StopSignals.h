#pragma once
// A stop asked of the program from outside: SIGTERM or SIGINT. The program
// ends as when its window is closed where it can take the stop up, and at
// once where it cannot.
//
//   watchStopSignals    takes SIGTERM and SIGINT over for the process, and ignores SIGPIPE (once)
//   startStopWatch      starts the thread that acts on them, where watchStopSignals left it to later
//   stopRequested       the number of the signal that asked for a stop, 0 before one
//   stopFromWithin      asks for a stop for a cause that is no signal (the display went away)
//   takeUpStops         the main loop runs: a stop is the program's to end from now on
//   TakingUpStops       a scope in which the program looks for a stop (a held screen)
//   sleepUnlessStopped  sleeps, returning early when a stop is asked for
//   beginOrderlyEnd     the program is ending by itself now
//   cutEndShort         ends it from another thread unless its own end begins
//   testing::waitForStopWatch  waits until the watching thread has acted on the stops so far
//
// The watching thread judges the first signal by where the program is. Where
// it takes a stop up (its main loop runs, a sleepUnlessStopped or a
// TakingUpStops scope runs or ended with the stop, its orderly end has begun)
// the signal wakes every sleepUnlessStopped and, through the hooks the window
// back end hands in, the main loop (its window then gives a Close event), and
// the end is left to the program however long it takes. Anywhere else (a step
// of its start that does not poll, such as making a window's surface, where
// the player has made nothing yet that its end would write) the signal's own
// default action ends the process at once. A second signal always ends it at
// once, by the first. Until the watching thread runs (a window back end starts
// it once its display library is up) a first signal waits for it, and is
// judged when it starts; a second signal ends the process at once.
//
// SIGPIPE is ignored: a write to a connection whose other end is gone (an X
// server that ended, a closed pipe) fails with EPIPE, which its writer
// handles (Xlib then reports the display's loss), instead of ending the
// process without a word. Programs the game starts begin with it as usual.

#include <cstdint>

namespace platform {

// The window back end's part in a stop (Window.h: windowStopSignalHooks).
struct StopSignalHooks {
    // Runs once before the handlers go in, so the back end leaves the signals alone.
    void (*prepare)() = nullptr;
    // Runs on the first signal, from the watching thread: the main loop wakes.
    void (*wake)() = nullptr;
    // The back end starts the watching thread itself (startStopWatch), once
    // its display library is up: the X library reads its tables through
    // stdio, whose every call takes a lock once the process has a second
    // thread (a third more instructions for a start to its first frame).
    bool watchLater = false;
};

// Installs the handlers and, unless the hooks leave it to later, the thread
// that acts on them, with the window back end's hooks (none without a
// window), and ignores SIGPIPE; later calls do nothing.
void watchStopSignals(StopSignalHooks window = {});

// Starts the watching thread once watchStopSignals has installed the
// handlers; later calls, and calls before it, do nothing.
void startStopWatch();

// The signal that asked for a stop, kStopFromWithin for a stop asked by
// stopFromWithin, 0 while none has.
int stopRequested();
constexpr int kStopFromWithin = -1;

// Asks for a stop from within the program, for a cause that is no signal
// (its display went away): every sleepUnlessStopped returns and the main
// loop wakes, as for a signal, but the watching thread judges nothing, as
// the program ends by itself. Safe from any thread; a stop asked for before
// stays the one stopRequested() names.
void stopFromWithin();

// Called as the main loop starts: a stop asked for from now on reaches it
// (the window gives its Close event) and is left to the program's orderly
// end, however long that takes; a signal before, outside sleepUnlessStopped
// and TakingUpStops, ends the process at once.
void takeUpStops();

// For a step of the start that looks for a stop throughout (a screen held
// for its time, sleeping in sleepUnlessStopped between its frames): while
// one lives, and once one ended with a stop asked for, a stop is left to the
// program's end, which its maker heads for once it sees the stop.
class TakingUpStops {
public:
    TakingUpStops();
    ~TakingUpStops();
    TakingUpStops(const TakingUpStops&) = delete;
    TakingUpStops& operator=(const TakingUpStops&) = delete;
};

// Sleeps ms milliseconds, or less when a stop is asked for meanwhile; true
// when a stop has been asked for, which the caller then takes up: it heads
// for the orderly end. A fake clock (Clock.h) is moved instead.
bool sleepUnlessStopped(std::int64_t ms);

// Called when the program starts its own end: a stop asked for from now on
// is left to that end. Does not return when cutEndShort took the end first:
// the process ends there.
void beginOrderlyEnd();

// For a thread that cannot end the process in order itself (a lost display
// met away from the window's thread): waits up to waitMs for the orderly end
// to begin. True when it did not, the end then being the caller's to make
// at once (beginOrderlyEnd no longer returns); false when it began, the
// caller then waiting for it without doing anything more.
bool cutEndShort(int waitMs);

namespace testing {

// Waits at most ms for the watching thread to have acted on every signal
// caught so far (a stop left to the program's end); true when it has.
// Where it ends the process instead, the caller ends with it.
bool waitForStopWatch(std::int64_t ms);

}  // namespace testing

}  // namespace platform
