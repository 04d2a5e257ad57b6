/*
 * Builds a SoundDevice around an output that has no thread, so mixing happens only when the caller
 * asks for it. sndOpenPullDevice joins the two through attach, and each sndPull then refreshes the
 * channels and mixes on the calling thread.
 */
#include "basalt/src/soundlib/SoundCapture.h"

#include <new>

namespace {

// Reports the format it was given and remembers the pause flag, but sndPull does not consult that
// flag. It starts paused, and attach clears this through resume.
class PullSoundOutput final : public SoundOutput {
public:
    PullSoundOutput(int32_t rate, int32_t bits, int32_t channels) : rate_(rate), bits_(bits), channels_(channels) {}
    int32_t getFlags() override { return 1; }
    void destroy() override { delete this; }
    int32_t hasDevice() override { return 1; }
    int32_t pause() override
    {
        paused_ = 1;
        return 1;
    }
    int32_t isPaused() override { return paused_; }
    int32_t resume() override
    {
        paused_ = 0;
        return 1;
    }
    int32_t getCpuLoad() override { return -1; }
    int32_t getChannels() override { return channels_; }
    int32_t getBits() override { return bits_; }
    int32_t getRate() override { return rate_; }
    void wake() override {}
    int32_t setBufferLength(int32_t ms) override
    {
        bufferMs_ = ms;
        return 1;
    }
    int32_t getBufferLength() override { return bufferMs_; }

private:
    int32_t rate_, bits_, channels_;
    int32_t paused_ = 1;
    int32_t bufferMs_ = 0;
};

}  // namespace

SoundDevice* sndOpenPullDevice(int32_t mixerChannels, int32_t rate, int32_t bits, int32_t channels)
{
    if (rate <= 0)
        return nullptr;
    auto* device = new (std::nothrow) SoundDevice;
    auto* output = new (std::nothrow) PullSoundOutput(rate, bits, channels);
    // Once attach has run, a failure has already destroyed the output. Only an output left without
    // a device is destroyed here.
    if (!device || !output || !device->attach(output, mixerChannels, rate, bits, channels)) {
        if (!device && output)
            output->destroy();
        delete device;
        return nullptr;
    }
    return device;
}

int32_t sndPull(SoundDevice* device, void* buffer, int32_t samples)
{
    if (!device)
        return 0;
    device->update();
    return device->render(buffer, samples);
}
