/*
 * Converts the samples of one decoder to another rate, either by repeating and dropping whole
 * frames or by interpolating between neighbours. init() has to succeed before read() gives
 * anything. read() then moves position_ forward by step_ for each output frame, looks up the
 * source frame relative to base_, and fetches another converted chunk into buffer_ when it reaches
 * the end. A decoder that gives nothing more ends read() early with count_ at zero, which
 * isDrained() reports.
 */
#include "basalt/src/soundlib/Resampler.h"

#include <cstring>
#include <new>

// reset() comes first, so a refused decoder leaves decoder_ null and read() returning 0. It also
// puts the speed back to 100, so setSpeed() has to follow init(). The decoder is borrowed: nothing
// here deletes it.
int32_t Resampler::init(SoundDecoder* decoder, int32_t outputRate, int32_t outputBits)
{
    reset();
    if (!decoder)
        return 0;
    int32_t rate = 0, bits = 0, channels = 0;
    decoder->getFormat(&rate, &bits, &channels);
    if (channels < 1 || channels > 2 || (outputBits != 8 && outputBits != 16))
        return 0;
    decoder_ = decoder;
    channels_ = channels;
    outputRate_ = outputRate;
    outputBits_ = outputBits;
    bytesPerSample_ = outputBits / 8;
    frameBytes_ = channels * bytesPerSample_;
    position_ = 0;
    // Whole frames only: 16-bit stereo has 4-byte frames, so 256 fit in 1024 bytes and a chunk is
    // 512 samples.
    chunkSamples_ = channels * (kBufferBytes / frameBytes_);
    computeStep();
    return 1;
}

void Resampler::reset()
{
    decoder_ = nullptr;
    count_ = 0;
    chunkSamples_ = 0;
    outputRate_ = 0;
    outputBits_ = 0;
    bytesPerSample_ = 0;
    channels_ = 0;
    step_ = 0;
    base_ = 0;
    position_ = 0;
    frameBytes_ = 0;
    speed_ = 100;
}

void Resampler::setSpeed(int32_t percent)
{
    speed_ = percent;
    computeStep();
}

void Resampler::computeStep()
{
    if (!decoder_ || outputRate_ == 0)
        return;
    // 64 bits are needed, as 44100 * 65536 is already beyond int32_t. A 22050 Hz decoder on a
    // 44100 Hz output gives 32768, half a source frame per output frame; a speed of 200 makes that
    // 65536, one whole frame.
    int64_t rate = decoder_->getRate();
    step_ = (rate * 65536 / outputRate_) * speed_ / 100;
}

bool Resampler::refill()
{
    int32_t got = readConverted(decoder_, buffer_, chunkSamples_, outputBits_);
    if (got <= 0) {
        count_ = 0;
        return false;
    }
    count_ = got * bytesPerSample_;
    // The first frame of the new chunk counts as lying exactly at position_, so reading restarts
    // at index 0 with no fraction.
    base_ = position_;
    return true;
}

int32_t NearestResampler::init(SoundDecoder* decoder, int32_t outputRate, int32_t outputBits)
{
    path_ = 4;
    if (!Resampler::init(decoder, outputRate, outputBits))
        return 0;
    // Width gives 0 or 2 and stereo adds 1, so 16-bit stereo is path 3. The 4 set above remains
    // after a failed init and makes read() return 0.
    path_ = (outputBits == 16 ? 2 : 0) + (channels_ == 2 ? 1 : 0);
    return 1;
}

namespace {
template <typename Sample, int Channels>
struct Frame {
    Sample s[Channels];
};
}  // namespace

template <typename FrameT>
int32_t NearestResampler::readFrames(FrameT* out, int32_t samples)
{
    constexpr int32_t frameSize = static_cast<int32_t>(sizeof(FrameT));
    const int32_t channels = static_cast<int32_t>(sizeof(FrameT::s) / sizeof(FrameT::s[0]));
    // A remainder is left unwritten: 101 stereo samples ask for 50 frames, so at most 100 is
    // returned.
    const int32_t frames = samples / channels;
    int32_t done = 0;
    while (done < frames) {
        int64_t limit = count_ / frameSize;
        if (((position_ - base_) >> 16) >= limit) {
            if (!refill())
                break;
            limit = count_ / frameSize;
            // With less than one frame in the buffer the loop would go on fetching chunks without
            // any output.
            if (limit == 0)
                break;
        }
        const auto* in = reinterpret_cast<const FrameT*>(buffer_);
        while (done < frames) {
            int64_t at = (position_ - base_) >> 16;
            if (at >= limit)
                break;
            out[done++] = in[at];
            position_ += step_;
        }
    }
    return done * channels;
}

int32_t NearestResampler::read(void* buffer, int32_t samples)
{
    if (!decoder_ || samples <= 0)
        return 0;
    switch (path_) {
    case 0: return readFrames(static_cast<Frame<int8_t, 1>*>(buffer), samples);
    case 1: return readFrames(static_cast<Frame<int8_t, 2>*>(buffer), samples);
    case 2: return readFrames(static_cast<Frame<int16_t, 1>*>(buffer), samples);
    case 3: return readFrames(static_cast<Frame<int16_t, 2>*>(buffer), samples);
    default: return 0;
    }
}

template <typename Sample, int Channels>
int32_t LinearResampler::readSamples(Sample* out, int32_t samples)
{
    int32_t remaining = samples;
    bool ended = false;
    auto* buf = reinterpret_cast<Sample*>(buffer_);
    while (remaining >= Channels) {
        // Fast run: every frame that has a successor in the buffer.
        {
            // 256 frames hold 255 pairs. An empty buffer gives -1, so the loop is passed over and
            // the refill below runs.
            const int64_t pairs = count_ / frameBytes_ - 1;
            int64_t rel = position_ - base_;
            while (remaining >= Channels && (rel >> 16) < pairs) {
                const Sample* cur = buf + (rel >> 16) * Channels;
                const int32_t frac = static_cast<int32_t>(rel & 0xFFFF);
                // Halfway between 100 and 200, frac is 32768 and the result is 100 + (100 * 32768
                // >> 16) = 150.
                for (int c = 0; c < Channels; ++c)
                    out[c] = static_cast<Sample>(cur[c] + (((cur[c + Channels] - cur[c]) * frac) >> 16));
                out += Channels;
                rel += step_;
                remaining -= Channels;
            }
            position_ = base_ + rel;
            if (remaining < Channels)
                break;
        }
        int64_t rel = position_ - base_;
        int32_t off = frameBytes_ * static_cast<int32_t>(rel >> 16);
        int32_t frac = static_cast<int32_t>(rel & 0xFFFF);
        if (count_ - off <= 0) {
            if (!refill())
                break;
            off = 0;
            frac = 0;
        } else if (count_ - off == frameBytes_) {
            if (ended)
                break;
            // Carry the last frame over so interpolation runs on across refills.
            std::memmove(buffer_, buffer_ + off, static_cast<size_t>(frameBytes_));
            // One frame less than a full chunk, to leave room for the carried one: for 16-bit
            // stereo 4 + 510 * 2 = 1024 bytes.
            int32_t got = readConverted(decoder_, buffer_ + frameBytes_, chunkSamples_ - Channels, outputBits_);
            if (got <= 0) {
                ended = true;
                count_ = frameBytes_;
            } else {
                count_ = frameBytes_ + got * bytesPerSample_;
            }
            base_ = position_;
            off = 0;
            frac = 0;
        }
        if (count_ <= off)
            break;
        const Sample* cur = buf + off / bytesPerSample_;
        // The last frame has no successor to blend with, so it goes out unchanged.
        if (count_ - off == frameBytes_) {
            for (int c = 0; c < Channels; ++c)
                out[c] = cur[c];
        } else {
            for (int c = 0; c < Channels; ++c)
                out[c] = static_cast<Sample>(cur[c] + (((cur[c + Channels] - cur[c]) * frac) >> 16));
        }
        out += Channels;
        position_ += step_;
        remaining -= Channels;
    }
    // Leaving with room for another frame means the input ran out, and clearing count_ makes
    // isDrained() answer 1. A filled request keeps the buffer for the next call.
    if (remaining >= Channels)
        count_ = 0;
    return samples - remaining;
}

int32_t LinearResampler::read(void* buffer, int32_t samples)
{
    if (!decoder_ || samples <= 0)
        return 0;
    if (outputBits_ == 16)
        return channels_ == 2 ? readSamples<int16_t, 2>(static_cast<int16_t*>(buffer), samples)
                              : readSamples<int16_t, 1>(static_cast<int16_t*>(buffer), samples);
    return channels_ == 2 ? readSamples<int8_t, 2>(static_cast<int8_t*>(buffer), samples)
                          : readSamples<int8_t, 1>(static_cast<int8_t*>(buffer), samples);
}

Resampler* createResampler(int32_t kind)
{
    if (kind == 0)
        return new (std::nothrow) NearestResampler;
    if (kind == 1)
        return new (std::nothrow) LinearResampler;
    return nullptr;
}
