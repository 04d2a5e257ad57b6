#pragma once
// What the raw writer's and the wave output's outputs share: the gate their
// thread rests at, the output format and the buffer length asked for and in
// use, with the accessors over them.
#include "basalt/src/soundlib/OutputGate.h"
#include "basalt/src/soundlib/SoundDriver.h"

#include <atomic>
#include <cstdint>

class GatedSoundOutput : public SoundOutput {
public:
    int32_t pause() override
    {
        if (!gate_.isPaused())
            gate_.pause(1000);
        return 1;
    }
    int32_t isPaused() override { return gate_.isPaused() ? 1 : 0; }
    int32_t resume() override
    {
        gate_.resume();
        return 1;
    }
    int32_t getChannels() override { return channels_; }
    int32_t getBits() override { return bits_; }
    int32_t getRate() override { return rate_; }
    void wake() override { gate_.wake(); }
    int32_t setBufferLength(int32_t ms) override
    {
        requestedMs_ = ms;
        wake();
        return 1;
    }
    int32_t getBufferLength() override { return currentMs_; }

    // Times the output thread was woken from a wait so far.
    uint64_t wakeups() const { return gate_.wakeups(); }
    bool resting() const { return gate_.resting(); }
    // The platform device is closed until something plays again.
    virtual bool standingBy() const { return false; }

protected:
    GatedSoundOutput(int32_t startPaused, int32_t bufferMs) : gate_(startPaused != 0), requestedMs_(bufferMs) {}

    // Takes the format when the mixer can produce it (8 or 16 bits, mono or
    // stereo, a positive rate).
    bool setFormat(int32_t rate, int32_t bits, int32_t channels)
    {
        if (rate <= 0 || (bits != 8 && bits != 16) || (channels != 1 && channels != 2))
            return false;
        rate_ = rate;
        bits_ = bits;
        bytesPerSample_ = bits / 8;
        channels_ = channels;
        return true;
    }
    // Whole frames in ms / parts seconds, at least one (one also for ms <= 0).
    int64_t framesFor(int32_t ms, int32_t parts) const
    {
        const int32_t frame = channels_ * bytesPerSample_;
        const int64_t frames = ms > 0 ? (static_cast<int64_t>(frame) * rate_ * ms / parts) / frame : 1;
        return frames < 1 ? 1 : frames;
    }

    OutputGate gate_;
    int32_t rate_ = 0, bits_ = 0, bytesPerSample_ = 0, channels_ = 0;
    std::atomic<int32_t> currentMs_ {0};
    std::atomic<int32_t> requestedMs_;
};
