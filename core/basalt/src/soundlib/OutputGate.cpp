/*
 * Parks the output thread on one monitor and lets other threads release it. Calls that release a
 * waiter change a flag under the monitor and then notify, and waiters re-test their condition in a
 * loop, so a stray wake-up does no harm. A pass runs beginPass, a look for work, then rest or
 * await.
 */
#include "basalt/src/soundlib/OutputGate.h"

#include "basalt/src/soundlib/SoundSystem.h"

template <typename Done>
uint64_t OutputGate::waitUntil(Done done)
{
    uint64_t woken = 0;
    while (!done()) {
        monitor_.wait();
        ++woken;
    }
    return woken;
}

void OutputGate::beginPass()
{
    monitor_.lock();
    wakePending_ = false;
    monitor_.unlock();
}

void OutputGate::rest()
{
    monitor_.lock();
    resting_ = true;
    // Lets a caller blocked in pause see that the thread now rests.
    monitor_.notifyAll();
    uint64_t woken = waitUntil([this] { return !running_ || (!paused_ && wakePending_); });
    wakePending_ = false;
    resting_ = false;
    wakeups_ += woken;  // counted once no longer resting
    monitor_.unlock();
}

void OutputGate::await()
{
    monitor_.lock();
    // The wake request stays set here; until beginPass clears it, a further await returns at once.
    wakeups_ += waitUntil([this] { return !running_ || paused_ || wakePending_ || signalled_; });
    signalled_ = false;
    monitor_.unlock();
}

void OutputGate::awaitSignal()
{
    monitor_.lock();
    wakeups_ += waitUntil([this] { return !running_ || signalled_; });
    signalled_ = false;
    monitor_.unlock();
}

void OutputGate::pause(int64_t timeoutMs)
{
    monitor_.lock();
    paused_ = true;
    monitor_.notifyAll();
    uint32_t start = sysGetTicks();
    while (running_ && !resting_) {
        uint32_t now = sysGetTicks();
        if (now < start)
            start = now;  // the tick count went backwards
        int64_t left = timeoutMs - static_cast<int64_t>(now - start);
        if (left <= 0)
            break;
        monitor_.waitFor(left);
    }
    monitor_.unlock();
}

void OutputGate::resume()
{
    monitor_.lock();
    paused_ = false;
    wakePending_ = true;
    monitor_.notifyAll();
    monitor_.unlock();
}

void OutputGate::wake()
{
    monitor_.lock();
    // A wake during a pause is dropped, not kept for later; resume files its own request.
    if (!paused_) {
        wakePending_ = true;
        monitor_.notifyAll();
    }
    monitor_.unlock();
}

void OutputGate::signal()
{
    monitor_.lock();
    signalled_ = true;
    monitor_.notifyAll();
    monitor_.unlock();
}

void OutputGate::stop()
{
    monitor_.lock();
    running_ = false;
    monitor_.notifyAll();
    monitor_.unlock();
}
