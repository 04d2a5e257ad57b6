#pragma once
// Where an output thread rests between sounds. The thread clears the wake
// request before it looks for work and rests only while no wake came since,
// so a sound started just as the thread decides to rest is never missed.
#include "platform/Threads.h"

#include <atomic>
#include <cstdint>

class OutputGate {
public:
    explicit OutputGate(bool startPaused) : paused_(startPaused) {}

    // Output thread: call before deciding whether there is work.
    void beginPass();
    // Output thread: rests until resumed or woken (not paused), or stopped.
    void rest();
    bool running() const { return running_.load(); }

    // Sets paused and waits (at most timeoutMs) until the thread rests.
    void pause(int64_t timeoutMs);
    void resume();
    // Lets a resting thread go on unless paused.
    void wake();
    // Ends the thread's loop; it leaves its rest at once.
    void stop();

    bool paused() const { return paused_.load(); }
    bool resting() const { return resting_.load(); }
    // Paused and resting.
    bool isPaused() const { return paused_.load() && resting_.load(); }

private:
    platform::Monitor monitor_;
    std::atomic<bool> paused_;
    std::atomic<bool> resting_{false};
    std::atomic<bool> running_{true};
    bool wakePending_ = false;
};
