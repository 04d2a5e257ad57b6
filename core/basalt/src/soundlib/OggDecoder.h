#pragma once
// What the Ogg Vorbis and Ogg Speex decoders share: 16-bit samples at the
// stream's rate and channel count, a pause flag and a loop count that their
// reads act on, and no named parameters.
#include "basalt/src/soundlib/SoundDecoder.h"

#include <cstdint>

class OggDecoder : public SoundDecoder {
public:
    void getFormat(int32_t* rate, int32_t* bits, int32_t* channels) override
    {
        if (rate)
            *rate = rate_;
        if (bits)
            *bits = 16;
        if (channels)
            *channels = channels_;
    }
    int32_t getRate() override { return rate_; }
    int32_t getBits() override { return 16; }
    int32_t getChannels() override { return channels_; }
    void setPaused(int32_t flag) override { paused_ = flag; }
    int32_t isPaused() override { return paused_; }
    void setLoopCount(int32_t count) override { loopCount_ = count; }
    int32_t getLoopCount() override { return loopCount_; }
    int32_t getParameter(const char16_t*, void*, int32_t*) override { return 0; }
    int32_t setParameter(const char16_t*, const void*, int32_t) override { return 0; }

protected:
    OggDecoder(int32_t channels, int32_t loopCount) : channels_(channels), loopCount_(loopCount) {}

    int32_t rate_ = 0;
    int32_t channels_;
    int32_t paused_ = 0;
    int32_t loopCount_;
};
