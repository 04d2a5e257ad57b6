/*
 * Owns the channel table's lifetime and turns the sound of its channels into one output buffer.
 * mix() takes the lock, sees that the scratch buffer is large enough and hands over to mixAll(),
 * which refreshes each channel it meets, reads it through readChannel() and adds it at its gain.
 * update() walks the same table without producing sound and stops channels that have finished.
 * stopOn() gives a channel's decoder back and tells its callback; callbacks reached from these
 * passes run with the lock held and may stop channels in mid-pass.
 */
#include "basalt/src/soundlib/SoundMixer.h"

#include "basalt/src/soundlib/SoundMixerKernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

using namespace mixput;

SoundMixer::~SoundMixer()
{
    if (channels_) {
        stopAll();
        destroyTable();
    }
    std::free(scratch_);
    sysDeleteLock(&lock_);
}

int32_t SoundMixer::ensureScratch(int32_t bytes)
{
    // The old buffer goes first and its contents are not kept. A failed allocation leaves size 0,
    // so the next mix() tries again.
    std::free(scratch_);
    scratch_ = nullptr;
    scratchBytes_ = 0;
    if (bytes <= 0)
        return 0;
    scratch_ = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
    if (!scratch_)
        return 0;
    scratchBytes_ = bytes;
    return 1;
}

int32_t SoundMixer::open(int32_t channels, int32_t rate, int32_t bits, int32_t outputChannels)
{
    // An open mixer is closed before the arguments are checked, so a refused reopen leaves it
    // closed.
    if (open_)
        close();
    if ((outputChannels != 1 && outputChannels != 2) || (bits != 8 && bits != 16) || channels < 0)
        return 0;
    if (!sysCreateLock(&lock_))
        return 0;
    auto* table = new (std::nothrow) MixerChannel[static_cast<size_t>(channels)];
    if (!table) {
        sysDeleteLock(&lock_);
        return 0;
    }
    for (int32_t i = 0; i < channels; ++i) {
        table[i].resampler = createResampler(1);
        table[i].resamplerKind = 1;
    }
    channels_ = table;
    channelCount_ = static_cast<uint32_t>(channels);
    activeCount_ = 0;
    masterVolume_ = 256;
    rate_ = rate;
    bits_ = bits;
    bytesPerSample_ = bits / 8;
    outputChannels_ = outputChannels;
    unsigned8_ = bits == 8 ? 1 : 0;
    // Set last: other methods test open_ before they take the lock, so table, format and lock must
    // be in place by now.
    open_ = 1;
    return 1;
}

// Decoders are not released here, so callers run stopAll() first.
void SoundMixer::destroyTable()
{
    for (uint32_t i = 0; i < channelCount_; ++i)
        delete channels_[i].resampler;
    delete[] channels_;
    channels_ = nullptr;
}

void SoundMixer::close()
{
    if (!open_)
        return;
    // Must come while open_ is still 1, since stopAll() does nothing on a closed mixer. The lock
    // itself is deleted only after the guard below has let go of it.
    stopAll();
    {
        SysLockGuard guard(lock_);
        destroyTable();
        channelCount_ = 0;
        activeCount_ = 0;
        masterVolume_ = 0;
        open_ = 0;
    }
    sysDeleteLock(&lock_);
}

void SoundMixer::setMasterVolume(int32_t volume)
{
    masterVolume_ = std::min<uint32_t>(static_cast<uint32_t>(volume), 256u);
}

// Takes a reference that stopOn() gives back. activeCount_ is not raised here although stopOn()
// lowers it, so the caller has to count the channel.
void SoundMixer::startOn(MixerChannel& ch, SoundDecoder* decoder)
{
    ch.decoder = decoder;
    decoder->addRef();
    decoder->attached = 1;
    int32_t rate = 0, bits = 0, channels = 0;
    decoder->getFormat(&rate, &bits, &channels);
    ch.sourceRate = rate;
    ch.sourceChannels = channels;
    ch.outputRate = rate_;
    ch.outputBits = bits_;
    ch.resampling = 0;
    // When the rates match or init() declines, resampling stays 0 and the decoder is read without
    // the resampler.
    if (rate != rate_ && ch.resampler && ch.resampler->init(decoder, rate_, bits_))
        ch.resampling = 1;
}

// Puts the channel back to its defaults, except runWhileMuted, and leaves playing for the next
// refresh(). An empty channel does not lower activeCount_.
void SoundMixer::stopOn(int32_t index)
{
    MixerChannel& ch = channels_[index];
    if (ch.decoder) {
        SoundDecoder* decoder = ch.decoder;
        ch.decoder = nullptr;
        decoder->attached = 0;
        decoder->release();
        --activeCount_;
    }
    if (ch.resampler)
        ch.resampler->reset();
    ch.volume = 256;
    ch.sourceRate = 0;
    ch.sourceChannels = 0;
    ch.pan = 0;
    // Callback and user are copied out so that the call can come last, when the channel is already
    // empty and nothing here can overwrite what the callback sets up.
    ChannelEventCallback callback = ch.callback;
    uintptr_t user = ch.user;
    ch.playedMicros = 0;
    ch.callback = nullptr;
    ch.intervalMicros = 0;
    ch.user = 0;
    ch.stopRequest = 0;
    ch.resampling = 0;
    if (callback)
        callback(index, kChannelStopped, -1, user);
}

void SoundMixer::refresh(MixerChannel& ch)
{
    // A stop request wins over everything. A decoder that has ended still leaves the channel
    // playing while its resampler has samples to give.
    int32_t playing = 0;
    if (ch.stopRequest)
        playing = 0;
    else if (ch.decoder && ch.decoder->isPlaying())
        playing = 1;
    else if (ch.resampling && ch.resampler && !ch.resampler->isDrained())
        playing = 1;
    // Stored only when it changes: the store is a full barrier, which every
    // channel would pay on every pass.
    if (ch.playing.load(std::memory_order_relaxed) != playing)
        ch.playing = playing;
}

// With nothing active no pass walks the channels, so channels stopped since
// the last pass are refreshed here; otherwise they would never read as free.
void SoundMixer::settleIdle()
{
    for (uint32_t i = 0; i < channelCount_; ++i)
        if (channels_[i].playing.load() && !channels_[i].decoder)
            refresh(channels_[i]);
}

bool SoundMixer::mayMix(MixerChannel& ch)
{
    if (ch.decoder)
        return ch.decoder->isPaused() == 0;
    return ch.resampling && ch.resampler && !ch.resampler->isDrained();
}

void SoundMixer::pauseOn(int32_t index, int32_t flag)
{
    MixerChannel& ch = channels_[index];
    if (ch.decoder)
        ch.decoder->setPaused(flag);
    if (ch.callback)
        ch.callback(index, flag ? kChannelPaused : kChannelPlaying, -1, ch.user);
}

int32_t SoundMixer::readChannel(int32_t index, void* buffer, int32_t samples, DirectSink* direct, bool* wentDirect)
{
    MixerChannel& ch = channels_[index];
    int32_t m = -1;
    // The decoder can hand its samples over only when neither rate nor width needs converting. A
    // negative answer falls through to the copying read below.
    if (direct && !ch.resampling && ch.decoder && ch.decoder->getBits() == bits_)
        m = ch.decoder->readInto(*direct, samples);
    if (wentDirect)
        *wentDirect = m >= 0;
    if (m < 0)
        m = ch.resampling ? ch.resampler->read(buffer, samples) : readConverted(ch.decoder, buffer, samples, bits_);
    if (m < 0)
        m = 0;
    if (ch.callback && ch.intervalMicros > 0 && ch.sourceChannels > 0 && rate_ > 0) {
        // m counts samples of all source channels, so it is divided down to frames first: 4410
        // stereo samples at 44100 Hz are 2205 frames, or 50000 microseconds.
        ch.playedMicros += (static_cast<uint64_t>(m / ch.sourceChannels) * 1000000u) / static_cast<uint64_t>(rate_);
        if (ch.playedMicros >= ch.intervalMicros) {
            if (direct)
                direct->putHeld();  // the callback may stop any channel
            int32_t position = ch.decoder ? ch.decoder->getPositionMs() : -1;
            int32_t answer = ch.callback(index, kChannelPlaying, position, ch.user);
            // A stop takes effect at the next refresh(), so the samples just read are still mixed.
            // A pause calls the callback again, with kChannelPaused, before this returns.
            if (answer < 0)
                ch.stopRequest = 1;
            else if (answer > 0 && ch.decoder)
                pauseOn(index, 1);
            // Starts from zero, dropping any excess: with a 50 ms interval and 30 ms reads,
            // notices come every 60 ms. One read gives at most one notice.
            ch.playedMicros = 0;
        }
    }
    return m;
}

int32_t SoundMixer::update()
{
    if (!open_)
        return 0;
    SysLockGuard guard(lock_);
    if (activeCount_ == 0) {
        settleIdle();
        return 0;
    }
    int32_t result = 0;
    for (uint32_t i = 0; i < channelCount_; ++i) {
        MixerChannel& ch = channels_[i];
        refresh(ch);
        // stopOn() may run a callback, so the channel's state is read afresh afterwards.
        if (!ch.playing && ch.decoder)
            stopOn(static_cast<int32_t>(i));
        if (ch.playing && (!ch.decoder || !ch.decoder->isPaused()))
            result = 1;
    }
    return result;
}

int32_t SoundMixer::mix(void* buffer, int32_t samples)
{
    if (!buffer || samples <= 0)
        return 0;
    // A mixer never opened knows no width: it clears one byte per sample.
    const int32_t bytesPerSample = bytesPerSample_ ? bytesPerSample_ : 1;
    auto fillSilence
        = [&] { std::memset(buffer, bits_ == 8 ? 0x7F : 0, static_cast<size_t>(samples) * bytesPerSample); };
    if (!open_) {
        fillSilence();
        return 0;
    }
    SysLockGuard guard(lock_);
    if (activeCount_ == 0) {
        settleIdle();
        fillSilence();
        return 0;
    }
    const int32_t bytes = samples * bytesPerSample_;
    if (bytes > scratchBytes_ && !ensureScratch(bytes)) {
        fillSilence();
        return 0;
    }
    int32_t result = bits_ == 16 ? mixAll<int16_t>(static_cast<int16_t*>(buffer), samples)
                                 : mixAll<int8_t>(static_cast<int8_t*>(buffer), samples);
    // The mix was made in signed bytes; adding 128 moves -128, 0 and 127 to 0, 128 and 255.
    if (unsigned8_) {
        auto* bytesOut = static_cast<uint8_t*>(buffer);
        for (int32_t i = 0; i < samples; ++i)
            bytesOut[i] = static_cast<uint8_t>(bytesOut[i] + 128);
    }
    return result;
}

template <typename S>
int32_t SoundMixer::mixAll(S* out, int32_t samples)
{
    // A copy, because stopOn() lowers activeCount_ during the walk. The walk ends once this many
    // playing channels were met.
    const int32_t noted = activeCount_;
    int32_t result = 0;
    int32_t met = 0;
    MixPass<S> pass(*kernels_, out);
    S* scratch = reinterpret_cast<S*>(scratch_);
    for (uint32_t i = 0; i < channelCount_ && met < noted; ++i) {
        MixerChannel& ch = channels_[i];
        const int32_t index = static_cast<int32_t>(i);
        pass.release(ch.decoder);
        refresh(ch);
        if (!ch.playing) {
            if (ch.decoder) {
                pass.put();  // its callback may stop any channel
                stopOn(index);
            }
            continue;
        }
        // Counted before the pause and mute tests, since such channels are part of activeCount_
        // too.
        ++met;
        if (!mayMix(ch))
            continue;
        // A muted channel that is skipped is not read, so its position stands still.
        if (ch.volume == 0 && !ch.runWhileMuted)
            continue;
        // Both factors have 256 as unity: master 128 and volume 128 give 64, a quarter. At gain 0
        // the channel is still read, so it moves on in time.
        const int32_t gain = static_cast<int32_t>((masterVolume_.load() * ch.volume) >> 8);
        const int32_t pan = outputChannels_ == 2 ? ch.pan : 0;
        if (ch.sourceChannels == outputChannels_ || ch.sourceChannels == 0) {
            // A 16-bit channel whose samples lie in memory is put from where
            // they lie, without a copy; others are read, the first audible
            // channel's straight into the output.
            S* target = (pass.covered() == 0 && gain > 0) ? out : scratch;
            bool direct = false;
            int32_t m;
            if constexpr (std::is_same_v<S, int16_t>) {
                DirectSink sink(pass, ch.decoder, pan, gain);
                m = readChannel(index, target, samples, &sink, &direct);
                sink.finish();
            } else {
                m = readChannel(index, target, samples);
            }
            m = std::min(m, samples);
            result = std::max(result, m);
            if (gain == 0 || m == 0)
                continue;
            if (!direct) {
                pass.put();
                const int32_t covered = pass.covered();
                // Pan works on stereo pairs, so an odd last sample is put with gain alone: of 5
                // samples, 4 are panned.
                if (pan != 0) {
                    putFrames<S>(*kernels_, out, target, m / 2, covered, pan, gain);
                    if (m & 1)
                        putRange<S>(*kernels_, out, target, m - 1, m, covered, gain);
                } else {
                    putRange<S>(*kernels_, out, target, 0, m, covered, gain);
                }
            }
            pass.cover(m);
        } else {
            pass.put();
            const int32_t e = ch.sourceChannels;
            int32_t framesLeft = samples / outputChannels_;
            int32_t produced = 0;
            while (produced < samples && framesLeft > 0) {
                int32_t want = framesLeft * e;
                // Keeps a read within the scratch buffer and on whole frames. For 1024 stereo
                // output samples from 6 channels, 512 frames would need 3072; 1020 are read
                // instead, giving 170 frames, and the loop comes round for the rest.
                if (want > samples)
                    want = samples / e * e;
                int32_t m = readChannel(index, scratch, want);
                if (m <= 0)
                    break;
                int32_t frames = m / e;
                if (frames == 0)
                    break;
                int32_t written = frames * outputChannels_;
                const int32_t covered = pass.covered();
                if (gain > 0 && e == 1 && pan == 0) {
                    putMonoOnStereo<S>(*kernels_, out, produced, scratch, frames, covered, gain);
                } else if (gain > 0) {
                    written = putConverted<S>(out, produced, scratch, frames, e, outputChannels_, covered, pan, gain);
                }
                if (gain > 0)
                    pass.cover(produced + written);
                produced += written;
                framesLeft -= frames;
                // The callback inside readChannel() may have stopped the channel, leaving no
                // decoder to read.
                if (!ch.decoder && !ch.resampling)
                    break;
            }
            result = std::max(result, produced);
        }
    }
    pass.put();
    // The output is not cleared beforehand, so whatever no channel covered is silenced here.
    silence(out, pass.covered(), samples);
    return result;
}

void SoundMixer::stopAll()
{
    if (!open_)
        return;
    SysLockGuard guard(lock_);
    for (uint32_t i = 0; i < channelCount_; ++i)
        stopOn(static_cast<int32_t>(i));
    activeCount_ = 0;
}

int32_t SoundMixer::lock()
{
    // After an answer of 0 nothing is held, and unlock() must not be called, as it makes no check
    // of its own.
    if (!open_)
        return 0;
    sysLock(lock_);
    return 1;
}

void SoundMixer::unlock()
{
    sysUnlock(lock_);
}
