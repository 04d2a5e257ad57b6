#include "basalt/src/soundlib/OutputGate.h"

#include "basalt/src/soundlib/SoundSystem.h"

void OutputGate::beginPass() {
    monitor_.lock();
    wakePending_ = false;
    monitor_.unlock();
}

void OutputGate::rest() {
    monitor_.lock();
    resting_ = true;
    monitor_.notifyAll();
    while (running_ && !(!paused_ && wakePending_)) monitor_.wait();
    wakePending_ = false;
    resting_ = false;
    monitor_.unlock();
}

void OutputGate::pause(int64_t timeoutMs) {
    monitor_.lock();
    paused_ = true;
    uint32_t start = sysGetTicks();
    while (running_ && !resting_) {
        uint32_t now = sysGetTicks();
        if (now < start) start = now;  // the tick count went backwards
        int64_t left = timeoutMs - static_cast<int64_t>(now - start);
        if (left <= 0) break;
        monitor_.waitFor(left);
    }
    monitor_.unlock();
}

void OutputGate::resume() {
    monitor_.lock();
    paused_ = false;
    wakePending_ = true;
    monitor_.notifyAll();
    monitor_.unlock();
}

void OutputGate::wake() {
    monitor_.lock();
    if (!paused_) {
        wakePending_ = true;
        monitor_.notifyAll();
    }
    monitor_.unlock();
}

void OutputGate::stop() {
    monitor_.lock();
    running_ = false;
    monitor_.notifyAll();
    monitor_.unlock();
}
