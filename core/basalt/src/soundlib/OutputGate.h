#pragma once
// Where an output thread waits: at rest between sounds, and while it plays
// for the device to finish buffers. The thread clears the wake request
// before it looks for work and waits only while no wake came since, so a
// sound started just as the thread decides to wait is never missed. Every
// time a wait lets the blocked thread go on counts as one wake-up.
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
    // Output thread, while playing: waits for a signal, a wake request, a
    // pause or the stop; clears the signal.
    void await();
    // Output thread: waits for a signal or the stop only; clears the signal.
    void awaitSignal();
    bool running() const { return running_.load(); }

    // Sets paused and waits (at most timeoutMs) until the thread rests.
    void pause(int64_t timeoutMs);
    void resume();
    // Lets a resting thread go on unless paused.
    void wake();
    // Any thread (the device's callback): the thread's await returns.
    void signal();
    // Ends the thread's loop; it leaves any wait at once.
    void stop();

    bool paused() const { return paused_.load(); }
    bool resting() const { return resting_.load(); }
    // Paused and resting.
    bool isPaused() const { return paused_.load() && resting_.load(); }
    uint64_t wakeups() const { return wakeups_.load(); }

private:
    // Blocks (monitor held) until done() holds; answers the times it woke.
    template <typename Done>
    uint64_t waitUntil(Done done);

    platform::Monitor monitor_;
    std::atomic<bool> paused_;
    std::atomic<bool> resting_ {false};
    std::atomic<bool> running_ {true};
    std::atomic<uint64_t> wakeups_ {0};
    bool wakePending_ = false;
    bool signalled_ = false;
};
