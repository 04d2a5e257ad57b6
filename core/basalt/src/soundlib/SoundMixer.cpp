#include "basalt/src/soundlib/SoundMixer.h"

#include "basalt/src/soundlib/MixKernels.h"
#include "basalt/src/soundlib/MixLoops.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

const char16_t kResamplerType[] = u"mixer.resamplertype";

using mixloops::saturate;

// The inner loops by sample width: 16-bit output through the mixer's
// kernels, 8-bit through the portable loops.
void addSamples(const MixKernels& k, int16_t* out, const int16_t* in, int32_t n, int32_t gain)
{
    k.add(out, in, n, gain);
}
void addSamples(const MixKernels&, int8_t* out, const int8_t* in, int32_t n, int32_t gain)
{
    mixloops::add(out, in, n, gain);
}
void scaleSamples(const MixKernels& k, int16_t* out, const int16_t* in, int32_t n, int32_t gain)
{
    k.scale(out, in, n, gain);
}
void scaleSamples(const MixKernels&, int8_t* out, const int8_t* in, int32_t n, int32_t gain)
{
    mixloops::scale(out, in, n, gain);
}
void panFrames(
    const MixKernels& k, bool add, int16_t* out, const int16_t* in, int32_t frames, int32_t pan, int32_t gain)
{
    (add ? k.addPanned : k.storePanned)(out, in, frames, pan, gain);
}
void panFrames(const MixKernels&, bool add, int8_t* out, const int8_t* in, int32_t frames, int32_t pan, int32_t gain)
{
    if (add)
        mixloops::panned<int8_t, true>(out, in, frames, pan, gain);
    else
        mixloops::panned<int8_t, false>(out, in, frames, pan, gain);
}
void monoFrames(const MixKernels& k, bool add, int16_t* out, const int16_t* in, int32_t frames, int32_t gain)
{
    (add ? k.addMonoOnStereo : k.storeMonoOnStereo)(out, in, frames, gain);
}
void monoFrames(const MixKernels&, bool add, int8_t* out, const int8_t* in, int32_t frames, int32_t gain)
{
    if (add)
        mixloops::monoOnStereo<int8_t, true>(out, in, frames, gain);
    else
        mixloops::monoOnStereo<int8_t, false>(out, in, frames, gain);
}

// Samples [from, to) of in into out, gain applied: added below covered
// (other channels' sound is there), stored from there on. in may equal out.
template <typename S>
void putRange(const MixKernels& k, S* out, const S* in, int32_t from, int32_t to, int32_t covered, int32_t gain)
{
    const int32_t split = std::clamp(covered, from, to);
    addSamples(k, out + from, in + from, split - from, gain);
    if (gain != 256)
        scaleSamples(k, out + split, in + split, to - split, gain);
    else if (in != out && to > split)
        std::memcpy(out + split, in + split, static_cast<size_t>(to - split) * sizeof(S));
}

// Stereo frames with pan and gain: added where both samples lie below
// covered, stored from there on.
template <typename S>
void putFrames(const MixKernels& k, S* out, const S* in, int32_t frames, int32_t covered, int32_t pan, int32_t gain)
{
    int32_t f = std::clamp(covered / 2, 0, frames);
    panFrames(k, true, out, in, f, pan, gain);
    if (f < frames && 2 * f < covered) {
        // covered ends inside this frame: its left sample adds, its right one is stored.
        int32_t l = in[2 * f], r = in[2 * f + 1];
        mixloops::panFrame(l, r, pan, gain);
        out[2 * f] = saturate<S>(out[2 * f] + l);
        out[2 * f + 1] = saturate<S>(r);
        ++f;
    }
    panFrames(k, false, out + 2 * f, in + 2 * f, frames - f, pan, gain);
}

// A mono source on stereo output without pan: both sides get the sample;
// out starts at output sample at, covered counts from the output's start.
template <typename S>
void putMonoOnStereo(
    const MixKernels& k, S* out, int32_t at, const S* in, int32_t frames, int32_t covered, int32_t gain)
{
    int32_t f = std::clamp((covered - at) / 2, 0, frames);
    S* to = out + at;
    monoFrames(k, true, to, in, f, gain);
    if (f < frames && at + 2 * f < covered) {
        const int32_t v = mixloops::scaled(in[f], gain);
        to[2 * f] = saturate<S>(to[2 * f] + v);
        to[2 * f + 1] = static_cast<S>(v);
        ++f;
    }
    monoFrames(k, false, to + 2 * f, in + f, frames - f, gain);
}

// Turns frames of E source samples into output frames (mono: their sum;
// stereo: even positions left, odd right, an odd last one on both sides),
// with pan and gain, into out starting at output sample at.
template <typename S>
int32_t putConverted(S* out, int32_t at, const S* in, int32_t frames, int32_t sourceChannels, int32_t outputChannels,
    int32_t covered, int32_t pan, int32_t gain)
{
    for (int32_t f = 0; f < frames; ++f) {
        const S* frame = in + f * sourceChannels;
        if (outputChannels == 1) {
            int32_t v = 0;
            for (int32_t c = 0; c < sourceChannels; ++c)
                v += frame[c];
            v = mixloops::scaled(v, gain);
            out[at] = at < covered ? saturate<S>(out[at] + v) : saturate<S>(v);
            ++at;
        } else {
            int32_t l = 0, r = 0;
            for (int32_t c = 0; c + 1 < sourceChannels; c += 2)
                l += frame[c], r += frame[c + 1];
            if (sourceChannels & 1)
                l += frame[sourceChannels - 1], r += frame[sourceChannels - 1];
            mixloops::panFrame(l, r, pan, gain);
            out[at] = at < covered ? saturate<S>(out[at] + l) : saturate<S>(l);
            out[at + 1] = at + 1 < covered ? saturate<S>(out[at + 1] + r) : saturate<S>(r);
            at += 2;
        }
    }
    return frames * outputChannels;
}

// Puts a 16-bit decoder's samples into the output from where they lie, as
// putRange (with pan putFrames) would from a copy; a muted channel's are
// skipped. A stereo frame split between two pieces is put once whole.
class DirectSink final : public SampleSink {
public:
    DirectSink(const MixKernels& kernels, int16_t* out, int32_t covered, int32_t pan, int32_t gain)
        : kernels_(kernels), out_(out), covered_(covered), pan_(pan), gain_(gain)
    {
    }

    void take(const void* samples, int32_t count) override
    {
        const auto* in = static_cast<const int16_t*>(samples);
        if (gain_ == 0 || pan_ == 0) {
            if (gain_ > 0)
                putRange(kernels_, out_ + at_, in, 0, count, covered_ - at_, gain_);
            at_ += count;
            return;
        }
        if (held_ && count > 0) {
            const int16_t frame[2] = {left_, in[0]};
            putFrames(kernels_, out_ + at_ - 1, frame, 1, covered_ - (at_ - 1), pan_, gain_);
            held_ = false;
            ++in, --count, ++at_;
        }
        putFrames(kernels_, out_ + at_, in, count / 2, covered_ - at_, pan_, gain_);
        at_ += count / 2 * 2;
        if (count & 1) {
            left_ = in[count - 1];
            held_ = true;
            ++at_;
        }
    }
    // After the last piece: an odd last sample has no partner and goes in
    // without pan, as from a copy.
    void finish()
    {
        if (held_)
            putRange(kernels_, out_ + at_ - 1, &left_, 0, 1, covered_ - (at_ - 1), gain_);
        held_ = false;
    }

private:
    const MixKernels& kernels_;
    int16_t* out_;
    int32_t covered_, pan_, gain_;
    int32_t at_ = 0;
    bool held_ = false;
    int16_t left_ = 0;
};

}  // namespace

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
    open_ = 1;
    return 1;
}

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
    if (rate != rate_ && ch.resampler && ch.resampler->init(decoder, rate_, bits_))
        ch.resampling = 1;
}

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
    int32_t playing = 0;
    if (ch.stopRequest)
        playing = 0;
    else if (ch.decoder && ch.decoder->isPlaying())
        playing = 1;
    else if (ch.resampling && ch.resampler && !ch.resampler->isDrained())
        playing = 1;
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

int32_t SoundMixer::readChannel(int32_t index, void* buffer, int32_t samples, SampleSink* direct, bool* wentDirect)
{
    MixerChannel& ch = channels_[index];
    int32_t m = -1;
    if (direct && !ch.resampling && ch.decoder && ch.decoder->getBits() == bits_)
        m = ch.decoder->readInto(*direct, samples);
    if (wentDirect)
        *wentDirect = m >= 0;
    if (m < 0)
        m = ch.resampling ? ch.resampler->read(buffer, samples) : readConverted(ch.decoder, buffer, samples, bits_);
    if (m < 0)
        m = 0;
    if (ch.callback && ch.intervalMicros > 0 && ch.sourceChannels > 0 && rate_ > 0) {
        ch.playedMicros += (static_cast<uint64_t>(m / ch.sourceChannels) * 1000000u) / static_cast<uint64_t>(rate_);
        if (ch.playedMicros >= ch.intervalMicros) {
            int32_t position = ch.decoder ? ch.decoder->getPositionMs() : -1;
            int32_t answer = ch.callback(index, kChannelPlaying, position, ch.user);
            if (answer < 0)
                ch.stopRequest = 1;
            else if (answer > 0 && ch.decoder)
                pauseOn(index, 1);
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
        if (!ch.playing && ch.decoder)
            stopOn(static_cast<int32_t>(i));
        if (ch.playing && (!ch.decoder || !ch.decoder->isPaused()))
            result = 1;
    }
    return result;
}

template <typename S>
static void silence(S* out, int32_t from, int32_t to)
{
    if (to > from)
        std::memset(out + from, 0, static_cast<size_t>(to - from) * sizeof(S));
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
    const int32_t noted = activeCount_;
    int32_t result = 0;
    int32_t met = 0;
    int32_t covered = 0;  // output samples [0, covered) hold mixed sound
    S* scratch = reinterpret_cast<S*>(scratch_);
    for (uint32_t i = 0; i < channelCount_ && met < noted; ++i) {
        MixerChannel& ch = channels_[i];
        const int32_t index = static_cast<int32_t>(i);
        refresh(ch);
        if (!ch.playing) {
            if (ch.decoder)
                stopOn(index);
            continue;
        }
        ++met;
        if (!mayMix(ch))
            continue;
        if (ch.volume == 0 && !ch.runWhileMuted)
            continue;
        const int32_t gain = static_cast<int32_t>((masterVolume_.load() * ch.volume) >> 8);
        const int32_t pan = outputChannels_ == 2 ? ch.pan : 0;
        if (ch.sourceChannels == outputChannels_ || ch.sourceChannels == 0) {
            // A 16-bit channel whose samples lie in memory is put from where
            // they lie, without a copy; others are read, the first audible
            // channel's straight into the output.
            S* target = (covered == 0 && gain > 0) ? out : scratch;
            bool direct = false;
            int32_t m;
            if constexpr (std::is_same_v<S, int16_t>) {
                DirectSink sink(*kernels_, out, covered, pan, gain);
                m = readChannel(index, target, samples, &sink, &direct);
                sink.finish();
            } else {
                m = readChannel(index, target, samples);
            }
            m = std::min(m, samples);
            result = std::max(result, m);
            if (gain == 0 || m == 0)
                continue;
            if (!direct && pan != 0) {
                putFrames<S>(*kernels_, out, target, m / 2, covered, pan, gain);
                if (m & 1)
                    putRange<S>(*kernels_, out, target, m - 1, m, covered, gain);
            } else if (!direct) {
                putRange<S>(*kernels_, out, target, 0, m, covered, gain);
            }
            covered = std::max(covered, m);
        } else {
            const int32_t e = ch.sourceChannels;
            int32_t framesLeft = samples / outputChannels_;
            int32_t produced = 0;
            while (produced < samples && framesLeft > 0) {
                int32_t want = framesLeft * e;
                if (want > samples)
                    want = samples / e * e;
                int32_t m = readChannel(index, scratch, want);
                if (m <= 0)
                    break;
                int32_t frames = m / e;
                if (frames == 0)
                    break;
                int32_t written = frames * outputChannels_;
                if (gain > 0 && e == 1 && pan == 0) {
                    putMonoOnStereo<S>(*kernels_, out, produced, scratch, frames, covered, gain);
                } else if (gain > 0) {
                    written = putConverted<S>(out, produced, scratch, frames, e, outputChannels_, covered, pan, gain);
                }
                if (gain > 0)
                    covered = std::max(covered, produced + written);
                produced += written;
                framesLeft -= frames;
                if (!ch.decoder && !ch.resampling)
                    break;
            }
            result = std::max(result, produced);
        }
    }
    silence(out, covered, samples);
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
    if (ch.decoder)
        stopOn(index);
    startOn(ch, decoder);
    ++activeCount_;
    ch.playedMicros = 0;
    ch.intervalMicros = intervalMs > 0 ? static_cast<uint64_t>(intervalMs) * 1000u : 0;
    ch.user = user;
    ch.callback = callback;
    ch.stopRequest = 0;
    ch.runWhileMuted = 1;
    ch.playing = 1;
    return index;
}

int32_t SoundMixer::stopChannel(int32_t channel)
{
    if (!open_ || static_cast<uint32_t>(channel) >= channelCount_)
        return 0;
    SysLockGuard guard(lock_);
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

void SoundMixer::applySpeed(MixerChannel& ch, int32_t percent)
{
    if (!ch.decoder || !ch.resampler)
        return;
    if (ch.resampling) {
        ch.resampler->setSpeed(percent);
    } else if (percent != 100 && ch.resampler->init(ch.decoder, rate_, bits_)) {
        ch.resampler->setSpeed(percent);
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
    return withChannel(channel, false, [&](MixerChannel& ch) {
        if (pan)
            *pan = ch.pan;
        return 1;
    });
}

int32_t SoundMixer::getChannelVolume(int32_t channel, int32_t* volume)
{
    return withChannel(channel, false, [&](MixerChannel& ch) {
        if (volume)
            *volume = ch.volume;
        return 1;
    });
}

int32_t SoundMixer::getChannelLoopCount(int32_t channel, int32_t* count)
{
    return withChannel(channel, true, [&](MixerChannel& ch) {
        if (count)
            *count = ch.decoder->getLoopCount();
        return 1;
    });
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
    return withChannel(channel, true, [&](MixerChannel& ch) {
        if (paused)
            *paused = ch.decoder->isPaused();
        return 1;
    });
}

int32_t SoundMixer::getChannelRunWhileMuted(int32_t channel, int32_t* flag)
{
    return withChannel(channel, true, [&](MixerChannel& ch) {
        if (flag)
            *flag = ch.runWhileMuted;
        return 1;
    });
}

int32_t SoundMixer::getChannelSpeed(int32_t channel, int32_t* percent)
{
    return withChannel(channel, false, [&](MixerChannel& ch) {
        if (percent)
            *percent = ch.resampling && ch.resampler ? ch.resampler->getSpeed() : 100;
        return 1;
    });
}

int32_t SoundMixer::setChannelPositionMs(int32_t channel, int32_t ms)
{
    return withChannel(channel, true, [&](MixerChannel& ch) { return ch.decoder->setPositionMs(ms); });
}

int32_t SoundMixer::getChannelPositionMs(int32_t channel, int32_t* ms)
{
    return withChannel(channel, true, [&](MixerChannel& ch) {
        if (ms)
            *ms = ch.decoder->getPositionMs();
        return 1;
    });
}

static bool isResamplerKey(const char16_t* key)
{
    return key && sysStrCmp(key, kResamplerType) == 0;
}

int32_t SoundMixer::setParameter(const char16_t* key, const void* value, int32_t size)
{
    if (!isResamplerKey(key) || !value || size != 4 || !open_)
        return 0;
    int32_t kind;
    std::memcpy(&kind, value, 4);
    SysLockGuard guard(lock_);
    if (kind != 0 && kind != 1)
        return 1;
    for (uint32_t i = 0; i < channelCount_; ++i) {
        MixerChannel& ch = channels_[i];
        Resampler* fresh = createResampler(kind);
        if (!fresh)
            continue;
        int32_t speed = 100;
        if (ch.resampler) {
            speed = ch.resampler->getSpeed();
            ch.resampler->reset();
            delete ch.resampler;
        }
        ch.resampler = fresh;
        ch.resamplerKind = kind;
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

int32_t SoundMixer::lock()
{
    if (!open_)
        return 0;
    sysLock(lock_);
    return 1;
}

void SoundMixer::unlock()
{
    sysUnlock(lock_);
}

int32_t SoundMixer::setChannelPanVolumeSpeed(int32_t channel, int32_t pan, int32_t volume, int32_t speed)
{
    if (!open_ || static_cast<uint32_t>(channel) >= channelCount_)
        return 0;
    MixerChannel& ch = channels_[channel];
    ch.volume = std::clamp(volume, 0, 256);
    if (speed >= 0)
        applySpeed(ch, speed);
    ch.pan = std::clamp(pan, -256, 256);
    return 1;
}
