#pragma once
// One opened output joined with its mixer and an optional 3D processor.
#include "basalt/src/soundlib/SoundDriver.h"
#include "basalt/src/soundlib/SoundMixer.h"

#include <atomic>

class Sound3DProcessor;

class SoundDevice final : public SoundOutput, public SoundSink {
public:
    SoundDevice() = default;
    // 3D processor, then output (its thread ends), then the mixer.
    ~SoundDevice() override;

    // Makes the mixer and takes output over; false (output destroyed) on failure.
    bool attach(SoundOutput* output, int32_t mixerChannels, int32_t rate, int32_t bits, int32_t channels);

    int32_t getFlags() override;
    void destroy() override { delete this; }
    int32_t hasDevice() override;
    int32_t pause() override;
    int32_t isPaused() override;
    int32_t resume() override;
    int32_t setParameter(const char16_t* key, const void* value, int32_t size);
    int32_t getParameter(const char16_t* key, void* value, int32_t* size);
    int32_t getCpuLoad() override;
    int32_t getChannels() override;
    int32_t getBits() override;
    int32_t getRate() override;
    void wake() override;
    int32_t setBufferLength(int32_t ms) override;
    int32_t getBufferLength() override;

    SoundMixer* mixer() const { return mixer_; }
    SoundOutput* output() const { return output_; }
    int32_t startChannel(
        SoundDecoder* decoder, int32_t channel, ChannelEventCallback callback, int32_t intervalMs, uintptr_t user);
    int32_t pauseChannel(int32_t channel, int32_t flag);
    int32_t setChannelRunWhileMuted(int32_t channel, int32_t flag);
    int32_t lockMixer();
    void unlockMixer();
    // Modes 2 and -1 make a 3D processor; 1 when one is present afterwards.
    int32_t set3DMode(int32_t mode);
    Sound3DProcessor* get3DProcessor() const { return processor_; }

    // SoundSink
    int32_t isReady() override;
    void prepare(int32_t bytes) override;
    int32_t update() override;
    int32_t render(void* buffer, int32_t samples) override;

private:
    // Read by the output thread while the device attaches.
    std::atomic<SoundMixer*> mixer_ {nullptr};
    std::atomic<SoundOutput*> output_ {nullptr};
    Sound3DProcessor* processor_ = nullptr;
};
