#pragma once
// How one channel's samples go into a mixing pass: added with saturation
// where earlier channels of the pass put sound (output samples below
// covered), stored from there on, with gain (0..256) and pan (-256..256).
// 16-bit samples run through the mixer's kernel table, 8-bit ones through
// the portable loops of MixLoops.h. SoundMixer::mix is their caller.
#include "basalt/src/soundlib/MixKernels.h"
#include "basalt/src/soundlib/SoundDecoder.h"

#include <cstdint>

namespace mixput {

// Samples [from, to) of in into out, gain applied. in may equal out.
template <typename S>
void putRange(const MixKernels& k, S* out, const S* in, int32_t from, int32_t to, int32_t covered, int32_t gain);

// Stereo frames with pan and gain.
template <typename S>
void putFrames(const MixKernels& k, S* out, const S* in, int32_t frames, int32_t covered, int32_t pan, int32_t gain);

// A mono source on stereo output without pan: both sides get the sample;
// out starts at output sample at, covered counts from the output's start.
template <typename S>
void putMonoOnStereo(
    const MixKernels& k, S* out, int32_t at, const S* in, int32_t frames, int32_t covered, int32_t gain);

// Turns frames of sourceChannels samples into output frames (mono: their
// sum; stereo: even positions left, odd right, an odd last one on both
// sides), with pan and gain, into out starting at output sample at.
// Answers the output samples written.
template <typename S>
int32_t putConverted(S* out, int32_t at, const S* in, int32_t frames, int32_t sourceChannels, int32_t outputChannels,
    int32_t covered, int32_t pan, int32_t gain);

// Output samples [from, to) to zero.
template <typename S>
void silence(S* out, int32_t from, int32_t to);

// Puts a 16-bit decoder's samples into the output from where they lie, as
// putRange (with pan putFrames) would from a copy; a muted channel's are
// skipped. A stereo frame split between two pieces is put once whole.
class DirectSink final : public SampleSink {
public:
    DirectSink(const MixKernels& kernels, int16_t* out, int32_t covered, int32_t pan, int32_t gain)
        : kernels_(kernels), out_(out), covered_(covered), pan_(pan), gain_(gain)
    {
    }

    void take(const void* samples, int32_t count) override;
    // After the last piece: an odd last sample has no partner and goes in
    // without pan, as from a copy.
    void finish();

private:
    const MixKernels& kernels_;
    int16_t* out_;
    int32_t covered_, pan_, gain_;
    int32_t at_ = 0;
    bool held_ = false;
    int16_t left_ = 0;
};

}  // namespace mixput
