#pragma once
// The software mixer: a fixed table of channels, each playing one decoder,
// converted to the output rate, width and layout, with volume, pan and a
// master volume, added with saturation. One recursive lock guards every
// channel; the output thread mixes under it. Its files: SoundMixer.cpp
// (open, close and the mixing pass), SoundMixerChannels.cpp (the channel
// controls), SoundMixerKernels.h/.cpp (how a channel's samples enter the
// mix) and MixKernels.h/.cpp (the table of inner loops over 16-bit samples
// they run through, its AVX2 version in MixKernelsAvx2.cpp).
#include "basalt/src/soundlib/MixKernels.h"
#include "basalt/src/soundlib/Resampler.h"
#include "basalt/src/soundlib/SoundDecoder.h"
#include "basalt/src/soundlib/SoundSystem.h"

#include <atomic>
#include <cstdint>

namespace mixput {
class DirectSink;
}

struct MixerChannel {
    SoundDecoder* decoder = nullptr;
    int32_t sourceChannels = 0;
    int32_t sourceRate = 0;
    int32_t volume = 256;
    int32_t pan = 0;
    int32_t outputBits = 0;
    int32_t outputRate = 0;
    Resampler* resampler = nullptr;
    int32_t resamplerKind = 1;
    ChannelEventCallback callback = nullptr;
    uint64_t intervalMicros = 0;
    uint64_t playedMicros = 0;
    uintptr_t user = 0;
    int32_t stopRequest = 0;
    int32_t resampling = 0;
    int32_t runWhileMuted = 1;
    std::atomic<int32_t> playing {0};
};

class SoundMixer {
public:
    SoundMixer() : kernels_(&vectorMixKernels()) {}
    virtual ~SoundMixer();
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;

    virtual int32_t ensureScratch(int32_t bytes);
    // 1 while some channel plays unpaused.
    virtual int32_t update();
    // Fills samples output samples; answers the most any channel supplied.
    virtual int32_t mix(void* buffer, int32_t samples);
    virtual void stopAll();
    virtual int32_t open(int32_t channels, int32_t rate, int32_t bits, int32_t outputChannels);
    virtual void close();
    virtual int32_t isOpen() { return open_.load(); }
    virtual int32_t getChannelCount() { return static_cast<int32_t>(channelCount_.load()); }
    virtual void setMasterVolume(int32_t volume);
    virtual int32_t getMasterVolume() { return static_cast<int32_t>(masterVolume_.load()); }
    virtual int32_t startChannel(
        SoundDecoder* decoder, int32_t channel, ChannelEventCallback callback, int32_t intervalMs, uintptr_t user);
    virtual int32_t stopChannel(int32_t channel);
    virtual int32_t isChannelFree(int32_t channel);
    virtual int32_t setChannelPan(int32_t channel, int32_t pan);
    virtual int32_t setChannelVolume(int32_t channel, int32_t volume);
    virtual int32_t setChannelLoopCount(int32_t channel, int32_t count);
    // The decoder gets them as its loop start and end.
    virtual int32_t setChannelLoopPoints(int32_t channel, int64_t start, int64_t end);
    virtual int32_t pauseChannel(int32_t channel, int32_t flag);
    virtual int32_t setChannelRunWhileMuted(int32_t channel, int32_t flag);
    virtual int32_t setChannelSpeed(int32_t channel, int32_t percent);
    virtual int32_t getChannelPan(int32_t channel, int32_t* pan);
    virtual int32_t getChannelVolume(int32_t channel, int32_t* volume);
    virtual int32_t getChannelLoopCount(int32_t channel, int32_t* count);
    virtual int32_t getChannelLoopPoints(int32_t channel, int64_t* start, int64_t* end);
    virtual int32_t getChannelLoopPointsMs(int32_t channel, int64_t* start, int64_t* end);
    virtual int32_t isChannelPaused(int32_t channel, int32_t* paused);
    virtual int32_t getChannelRunWhileMuted(int32_t channel, int32_t* flag);
    virtual int32_t getChannelSpeed(int32_t channel, int32_t* percent);
    virtual int32_t setChannelPositionMs(int32_t channel, int32_t ms);
    virtual int32_t getChannelPositionMs(int32_t channel, int32_t* ms);
    // Only "mixer.resamplertype" (4-byte kind 0 nearest / 1 linear).
    virtual int32_t setParameter(const char16_t* key, const void* value, int32_t size);
    virtual int32_t getParameter(const char16_t* key, void* value, int32_t* size);
    virtual int32_t setChannelParameter(int32_t channel, const char16_t* key, const void* value, int32_t size);
    virtual int32_t getChannelParameter(int32_t channel, const char16_t* key, void* value, int32_t* size);
    virtual int32_t lock();
    virtual void unlock();
    // For a caller holding lock(): no lock or playing check of its own.
    virtual int32_t setChannelPanVolumeSpeed(int32_t channel, int32_t pan, int32_t volume, int32_t speed);

    // The inner loops mix() uses: the vector ones unless a test asks for
    // the portable ones (portableMixKernels()).
    void useKernels(const MixKernels& kernels) { kernels_ = &kernels; }

    int32_t outputBits() const { return bits_; }
    int32_t outputChannels() const { return outputChannels_; }
    int32_t outputRate() const { return rate_; }

private:
    template <typename Op>
    int32_t withChannel(int32_t channel, bool needDecoder, Op op);
    template <typename T, typename Get>
    int32_t getChannelValue(int32_t channel, bool needDecoder, T* out, Get get);
    void startOn(MixerChannel& ch, SoundDecoder* decoder);
    void stopOn(int32_t index);
    void refresh(MixerChannel& ch);
    void settleIdle();
    bool mayMix(MixerChannel& ch);
    // Up to samples samples of the channel, counted towards its position
    // notifications: handed to direct where the decoder can (*wentDirect
    // set), else read into buffer.
    int32_t readChannel(
        int32_t index, void* buffer, int32_t samples, mixput::DirectSink* direct = nullptr, bool* wentDirect = nullptr);
    void applySpeed(MixerChannel& ch, int32_t percent);
    void pauseOn(int32_t index, int32_t flag);
    void destroyTable();
    template <typename S>
    int32_t mixAll(S* out, int32_t samples);

    MixerChannel* channels_ = nullptr;
    std::atomic<uint32_t> channelCount_ {0};
    int32_t activeCount_ = 0;
    std::atomic<int32_t> open_ {0};
    SysLockHandle lock_ = nullptr;
    std::atomic<uint32_t> masterVolume_ {0};
    int32_t rate_ = 0;
    int32_t bits_ = 0;
    int32_t bytesPerSample_ = 0;
    int32_t outputChannels_ = 0;
    int32_t unsigned8_ = 0;
    uint8_t* scratch_ = nullptr;
    int32_t scratchBytes_ = 0;
    const MixKernels* kernels_;
};
