#pragma once
// The sound library's flat interface. Nothing here raises: answers are 1/0,
// a handle or null, a count, or -1 when no channel was taken. Volumes and
// gains run 0..256 (256 unity), pans -256..256, speeds in percent; sample
// positions count every channel. Called from the application's thread.
#include "basalt/src/soundlib/SoundDecoder.h"
#include "basalt/src/soundlib/SoundSource.h"
#include "basalt/src/soundlib/SoundStream.h"

#include <cstdint>

class SoundDevice;

// Start on the first free channel.
constexpr int32_t ANY_CHANNEL = static_cast<int32_t>(0x80000000u);

// Driver indexes.
constexpr int32_t SND_DRIVER_WAVEOUT = 0;  // the platform's wave output
constexpr int32_t SND_DRIVER_RAW = 1;  // writes mixed sound to a stream
// Target kind of sndOpenDevice whose target is a CallbackSinkTarget*.
constexpr int32_t SND_TARGET_CALLBACKS = 8;

// Load flag: copy the whole stream into memory first.
constexpr int32_t SND_LOAD_INTO_MEMORY = 1;

int32_t sndInit();
int32_t sndGetDriverCount();
int32_t sndGetDriverFlags(int32_t driver);
// Loads the driver on first call.
int32_t sndIsDriverReady(int32_t driver);
int32_t sndGetDeviceCount(int32_t driver);
int32_t sndGetDeviceName(int32_t driver, int32_t device, char16_t* buffer, int32_t size);
// device -1: the platform's default. target/targetKind: the raw writer's
// destination (a SoundStream it then owns, or with SND_TARGET_CALLBACKS a
// CallbackSinkTarget*); the wave output takes null and 0.
SoundDevice* sndOpenDevice(int32_t driver, int32_t device, int32_t mixerChannels, int32_t rate, int32_t bits,
    int32_t channels, void* target, int32_t targetKind);
// Stops the output thread, then closes the mixer; null is ignored.
void sndCloseDevice(SoundDevice* device);
int32_t sndSetParameter(SoundDevice* device, const char16_t* key, const void* value, int32_t size);
int32_t sndGetParameter(SoundDevice* device, const char16_t* key, void* value, int32_t* size);
int32_t sndSetBufferLength(SoundDevice* device, int32_t ms);
// 1 when the device has a 3D processor afterwards (modes 2 and -1).
int32_t sndSet3DMode(SoundDevice* device, int32_t mode);
int32_t sndGetOutputChannels(SoundDevice* device);
int32_t sndLockMixer(SoundDevice* device);
// Lets go of the lock and wakes the output: what changed may play now.
int32_t sndUnlockMixer(SoundDevice* device);

// Holds a device's mixer lock for a scope, when the device has a mixer.
class SndMixerLock {
public:
    explicit SndMixerLock(SoundDevice* device) : device_(device), held_(sndLockMixer(device) != 0) {}
    ~SndMixerLock()
    {
        if (held_)
            sndUnlockMixer(device_);
    }
    SndMixerLock(const SndMixerLock&) = delete;
    SndMixerLock& operator=(const SndMixerLock&) = delete;
    bool held() const { return held_; }

private:
    SoundDevice* device_;
    bool held_;
};
int32_t sndSetMasterVolume(SoundDevice* device, int32_t volume);
int32_t sndPauseDevice(SoundDevice* device);
int32_t sndResumeDevice(SoundDevice* device);

// retained (may be null) answers 1 when the library now holds the caller's
// stream: the caller must then neither release it nor let it go before the
// source; 0 when the caller still owns its stream.
SoundSource* sndLoadSound(SoundStream* stream, int32_t flags, int32_t* retained);
SoundStream* sndCreateMemoryStream(void* data, int64_t size, int32_t owner, void (*releaseData)(void*));
void sndReleaseStream(SoundStream* stream);
void sndReleaseSource(SoundSource* source);
int32_t sndGetSourceLength(SoundSource* source);

// A decoder in the device's output format, its count raised by one.
SoundDecoder* sndCreateDecoder(SoundDevice* device, SoundSource* source);
void sndReleaseDecoder(SoundDecoder* decoder);
int32_t sndIsDecoderPlaying(SoundDecoder* decoder);

// Channel index or -1. callback gets (channel, event, value, user).
int32_t sndPlaySource(SoundDevice* device, SoundSource* source, int32_t loopCount, int32_t paused, int32_t channel,
    ChannelEventCallback callback, int32_t intervalMs, uintptr_t user);
int32_t sndPlayDecoder(SoundDevice* device, SoundDecoder* decoder, int32_t loopCount, int32_t paused, int32_t channel,
    ChannelEventCallback callback, int32_t intervalMs, uintptr_t user);

void sndStopChannel(SoundDevice* device, int32_t channel);
int32_t sndIsChannelFree(SoundDevice* device, int32_t channel);
int32_t sndSetChannelVolume(SoundDevice* device, int32_t channel, int32_t volume);
int32_t sndGetChannelVolume(SoundDevice* device, int32_t channel, int32_t* volume);
int32_t sndSetChannelPan(SoundDevice* device, int32_t channel, int32_t pan);
int32_t sndGetChannelPan(SoundDevice* device, int32_t channel, int32_t* pan);
int32_t sndSetChannelSpeed(SoundDevice* device, int32_t channel, int32_t percent);
int32_t sndSetChannelLoopCount(SoundDevice* device, int32_t channel, int32_t count);
// Sample positions; the decoder receives them as its loop start and end.
int32_t sndSetChannelLoopPoints(SoundDevice* device, int32_t channel, int64_t start, int64_t end);
int32_t sndGetChannelLoopPoints(SoundDevice* device, int32_t channel, int64_t* start, int64_t* end);
int32_t sndGetChannelLoopPointsMs(SoundDevice* device, int32_t channel, int64_t* start, int64_t* end);
int32_t sndPauseChannel(SoundDevice* device, int32_t channel, int32_t flag);
int32_t sndSetChannelRunWhileMuted(SoundDevice* device, int32_t channel, int32_t flag);
int32_t sndGetChannelRunWhileMuted(SoundDevice* device, int32_t channel, int32_t* flag);
int32_t sndSetChannelPositionMs(SoundDevice* device, int32_t channel, int32_t ms);
int32_t sndGetChannelPositionMs(SoundDevice* device, int32_t channel, int32_t* ms);
int32_t sndSetChannelPanVolumeSpeed(SoundDevice* device, int32_t channel, int32_t pan, int32_t volume, int32_t speed);
