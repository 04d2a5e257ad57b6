/*
 * Starts, stops and adjusts the mixer's channels by number, and swaps the resampler kind across
 * them. Most calls go through withChannel, which checks the number, takes lock_ and hands a
 * playing channel to a small function; getChannelValue adds the storing of a result for getters.
 * Such calls answer 0 when the channel is refused, whereas startChannel answers a channel number
 * or -1. Volume and pan are kept in the channel itself, loop and position settings go to its
 * decoder, and speed goes to its resampler.
 */
#include "basalt/src/soundlib/SoundMixer.h"

#include <algorithm>
#include <cstring>

namespace {

const char16_t kResamplerType[] = u"mixer.resamplertype";

bool isResamplerKey(const char16_t* key)
{
    return key && sysStrCmp(key, kResamplerType) == 0;
}

}  // namespace

int32_t SoundMixer::startChannel(
    SoundDecoder* decoder, int32_t channel, ChannelEventCallback callback, int32_t intervalMs, uintptr_t user)
{
    if (!open_ || !decoder)
        return -1;
    int32_t sourceChannels = decoder->getChannels();
    if (sourceChannels > 2 || sourceChannels < 1)
        return -1;
    SysLockGuard guard(lock_);
    int32_t index = -1;
    // The lowest int32_t value asks for the first channel that is not playing. Another number
    // names one channel, and the unsigned comparison turns away negatives as well: -1 becomes
    // 4294967295, which is not below channelCount_.
    if (channel == static_cast<int32_t>(0x80000000u)) {
        for (uint32_t i = 0; i < channelCount_; ++i)
            if (!channels_[i].playing) {
                index = static_cast<int32_t>(i);
                break;
            }
    } else if (static_cast<uint32_t>(channel) < channelCount_) {
        index = channel;
    }
    if (index < 0)
        return -1;
    MixerChannel& ch = channels_[index];
    // Tested on the decoder and not on playing, so a channel that is idle but still holds one is
    // stopped too before the new decoder goes in.
    if (ch.decoder)
        stopOn(index);
    startOn(ch, decoder);
    ++activeCount_;
    ch.playedMicros = 0;
    // Widened before multiplying so that a long interval does not overflow: 3000000 ms gives
    // 3000000000 microseconds, beyond int32_t. Zero or less is kept as 0.
    ch.intervalMicros = intervalMs > 0 ? static_cast<uint64_t>(intervalMs) * 1000u : 0;
    ch.user = user;
    ch.callback = callback;
    ch.stopRequest = 0;
    ch.runWhileMuted = 1;
    // Raised last, once the other fields hold the new sound's values, because isChannelFree reads
    // it without lock_.
    ch.playing = 1;
    return index;
}

int32_t SoundMixer::stopChannel(int32_t channel)
{
    if (!open_ || static_cast<uint32_t>(channel) >= channelCount_)
        return 0;
    SysLockGuard guard(lock_);
    // The answer tells whether a decoder was there before the call, so it is read ahead of stopOn.
    bool held = channels_[channel].decoder != nullptr;
    stopOn(channel);
    return held ? 1 : 0;
}

int32_t SoundMixer::isChannelFree(int32_t channel)
{
    if (!open_ || static_cast<uint32_t>(channel) >= channelCount_)
        return 0;
    return channels_[channel].playing.load() ? 0 : 1;
}

template <typename Op>
int32_t SoundMixer::withChannel(int32_t channel, bool needDecoder, Op op)
{
    if (!open_ || static_cast<uint32_t>(channel) >= channelCount_)
        return 0;
    SysLockGuard guard(lock_);
    MixerChannel& ch = channels_[channel];
    if (!ch.playing || (needDecoder && !ch.decoder))
        return 0;
    return op(ch);
}

// The getters: *out set to what get reads off the channel, where out is given.
template <typename T, typename Get>
int32_t SoundMixer::getChannelValue(int32_t channel, bool needDecoder, T* out, Get get)
{
    // With a null out, get is not run and the answer is still 1, so the call then only tells
    // whether the channel passed the checks.
    return withChannel(channel, needDecoder, [&](MixerChannel& ch) {
        if (out)
            *out = get(ch);
        return 1;
    });
}

int32_t SoundMixer::setChannelPan(int32_t channel, int32_t pan)
{
    return withChannel(channel, false, [&](MixerChannel& ch) {
        ch.pan = pan;
        return 1;
    });
}

int32_t SoundMixer::setChannelVolume(int32_t channel, int32_t volume)
{
    return withChannel(channel, false, [&](MixerChannel& ch) {
        // Kept within the gain range of the mixing loops: 300 becomes 256 and -5 becomes 0.
        ch.volume = std::clamp(volume, 0, 256);
        return 1;
    });
}

int32_t SoundMixer::setChannelLoopCount(int32_t channel, int32_t count)
{
    return withChannel(channel, true, [&](MixerChannel& ch) {
        ch.decoder->setLoopCount(count);
        return 1;
    });
}

int32_t SoundMixer::setChannelLoopPoints(int32_t channel, int64_t start, int64_t end)
{
    return withChannel(channel, true, [&](MixerChannel& ch) { return ch.decoder->setLoopPoints(end, start); });
}

int32_t SoundMixer::pauseChannel(int32_t channel, int32_t flag)
{
    return withChannel(channel, true, [&](MixerChannel&) {
        pauseOn(channel, flag);
        return 1;
    });
}

int32_t SoundMixer::setChannelRunWhileMuted(int32_t channel, int32_t flag)
{
    return withChannel(channel, true, [&](MixerChannel& ch) {
        ch.runWhileMuted = flag;
        return 1;
    });
}

// Resampling begins only when a speed other than 100 is first asked for. From then on the
// resampler stays in use, and a later 100 is just another setSpeed. The caller must hold lock_,
// since setParameter may delete the resampler under it.
void SoundMixer::applySpeed(MixerChannel& ch, int32_t percent)
{
    if (!ch.decoder || !ch.resampler)
        return;
    if (ch.resampling) {
        ch.resampler->setSpeed(percent);
    } else if (percent != 100 && ch.resampler->init(ch.decoder, rate_, bits_)) {
        ch.resampler->setSpeed(percent);
        // Set only after init succeeded. After a failed init the flag stays clear, and
        // getChannelSpeed goes on answering 100.
        ch.resampling = 1;
    }
}

int32_t SoundMixer::setChannelSpeed(int32_t channel, int32_t percent)
{
    if (percent < 0)
        return 0;
    return withChannel(channel, false, [&](MixerChannel& ch) {
        applySpeed(ch, percent);
        return 1;
    });
}

int32_t SoundMixer::getChannelPan(int32_t channel, int32_t* pan)
{
    return getChannelValue(channel, false, pan, [](MixerChannel& ch) { return ch.pan; });
}

int32_t SoundMixer::getChannelVolume(int32_t channel, int32_t* volume)
{
    return getChannelValue(channel, false, volume, [](MixerChannel& ch) { return ch.volume; });
}

int32_t SoundMixer::getChannelLoopCount(int32_t channel, int32_t* count)
{
    return getChannelValue(channel, true, count, [](MixerChannel& ch) { return ch.decoder->getLoopCount(); });
}

int32_t SoundMixer::getChannelLoopPoints(int32_t channel, int64_t* start, int64_t* end)
{
    return withChannel(channel, true, [&](MixerChannel& ch) { return ch.decoder->getLoopPoints(end, start); });
}

int32_t SoundMixer::getChannelLoopPointsMs(int32_t channel, int64_t* start, int64_t* end)
{
    return withChannel(channel, true, [&](MixerChannel& ch) { return ch.decoder->getLoopPointsMs(end, start); });
}

int32_t SoundMixer::isChannelPaused(int32_t channel, int32_t* paused)
{
    return getChannelValue(channel, true, paused, [](MixerChannel& ch) { return ch.decoder->isPaused(); });
}

int32_t SoundMixer::getChannelRunWhileMuted(int32_t channel, int32_t* flag)
{
    return getChannelValue(channel, true, flag, [](MixerChannel& ch) { return ch.runWhileMuted; });
}

int32_t SoundMixer::getChannelSpeed(int32_t channel, int32_t* percent)
{
    return getChannelValue(channel, false, percent,
        [](MixerChannel& ch) { return ch.resampling && ch.resampler ? ch.resampler->getSpeed() : 100; });
}

int32_t SoundMixer::setChannelPositionMs(int32_t channel, int32_t ms)
{
    return withChannel(channel, true, [&](MixerChannel& ch) { return ch.decoder->setPositionMs(ms); });
}

int32_t SoundMixer::getChannelPositionMs(int32_t channel, int32_t* ms)
{
    return getChannelValue(channel, true, ms, [](MixerChannel& ch) { return ch.decoder->getPositionMs(); });
}

int32_t SoundMixer::setParameter(const char16_t* key, const void* value, int32_t size)
{
    if (!isResamplerKey(key) || !value || size != 4 || !open_)
        return 0;
    int32_t kind;
    // Copied as bytes because value is an untyped pointer that need not be aligned for an int32_t.
    std::memcpy(&kind, value, 4);
    SysLockGuard guard(lock_);
    // Another kind changes no channel, though the answer is still 1.
    if (kind != 0 && kind != 1)
        return 1;
    for (uint32_t i = 0; i < channelCount_; ++i) {
        MixerChannel& ch = channels_[i];
        // Created before the old resampler is touched, so a channel for which this fails keeps its
        // resampler and kind while the loop goes on to the next.
        Resampler* fresh = createResampler(kind);
        if (!fresh)
            continue;
        int32_t speed = 100;
        if (ch.resampler) {
            // Read before the delete so that the new resampler takes over the speed: a channel at
            // 150 stays at 150, and one that had no resampler gets 100.
            speed = ch.resampler->getSpeed();
            ch.resampler->reset();
            delete ch.resampler;
        }
        ch.resampler = fresh;
        ch.resamplerKind = kind;
        // Only a channel already being resampled has to be tied to the new resampler now. For the
        // others applySpeed does it when it is needed.
        if (ch.decoder && ch.resampling)
            fresh->init(ch.decoder, rate_, bits_);
        fresh->setSpeed(speed);
    }
    return 1;
}

int32_t SoundMixer::getParameter(const char16_t* key, void* value, int32_t* size)
{
    if (!isResamplerKey(key) || !value || !size || *size < 4 || !open_ || channelCount_ == 0)
        return 0;
    SysLockGuard guard(lock_);
    *size = 4;
    // Channel 0 answers for them all, because setParameter gives the same kind to each channel
    // whose resampler it could create.
    int32_t kind = channels_[0].resamplerKind;
    std::memcpy(value, &kind, 4);
    return 1;
}

int32_t SoundMixer::setChannelParameter(int32_t channel, const char16_t* key, const void* value, int32_t size)
{
    return withChannel(channel, true, [&](MixerChannel& ch) { return ch.decoder->setParameter(key, value, size); });
}

int32_t SoundMixer::getChannelParameter(int32_t channel, const char16_t* key, void* value, int32_t* size)
{
    return withChannel(channel, true, [&](MixerChannel& ch) { return ch.decoder->getParameter(key, value, size); });
}

int32_t SoundMixer::setChannelPanVolumeSpeed(int32_t channel, int32_t pan, int32_t volume, int32_t speed)
{
    if (!open_ || static_cast<uint32_t>(channel) >= channelCount_)
        return 0;
    // Not withChannel: a channel that is not playing takes the values too.
    SysLockGuard guard(lock_);
    MixerChannel& ch = channels_[channel];
    ch.volume = std::clamp(volume, 0, 256);
    // A negative speed leaves the speed as it is while volume and pan are still taken, unlike
    // setChannelSpeed, which refuses the call.
    if (speed >= 0)
        applySpeed(ch, speed);
    ch.pan = std::clamp(pan, -256, 256);
    return 1;
}
