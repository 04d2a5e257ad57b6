#pragma once
// How one channel's samples go into a mixing pass: added with saturation
// where earlier channels of the pass put sound (output samples below
// covered), stored from there on, with gain (0..256) and pan (-256..256).
// 16-bit samples run through the mixer's kernel table, 8-bit ones through
// the portable loops of MixLoops.h. SoundMixer::mix is their caller.
#include "basalt/src/soundlib/MixKernels.h"
#include "basalt/src/soundlib/SoundDecoder.h"

#include <algorithm>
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

// The output of one mixing pass. Pieces of 16-bit channels that lie in
// memory and need no pan are held back and put a few at a time
// (addSources), so that the output is read and written once for several
// channels instead of once for each; they are put in the order they came,
// so every sum saturates as it would one channel at a time. Whatever else
// writes into the output puts what is held first (put()), and so does
// whatever may end a held piece's life: the next use of its decoder, or a
// channel's callback, which may stop any channel.
//
// Only 16-bit passes hold pieces (MixPass<int16_t>); an 8-bit one only counts
// what is covered.
template <typename S>
class MixPass;

template <>
class MixPass<int8_t> {
public:
    MixPass(const MixKernels&, int8_t* out) : out_(out) {}
    int8_t* out() const { return out_; }
    int32_t covered() const { return covered_; }
    void cover(int32_t to) { covered_ = std::max(covered_, to); }
    void release(const void*) {}
    void put() {}

private:
    int8_t* out_;
    int32_t covered_ = 0;
};

template <>
class MixPass<int16_t> {
public:
    using S = int16_t;
    MixPass(const MixKernels& kernels, S* out) : kernels_(kernels), out_(out) {}
    MixPass(const MixPass&) = delete;
    MixPass& operator=(const MixPass&) = delete;

    const MixKernels& kernels() const { return kernels_; }
    S* out() const { return out_; }
    // Output samples [0, covered()) have sound, held pieces counted.
    int32_t covered() const { return covered_; }
    // A channel has put sound into output samples [0, to).
    void cover(int32_t to);
    // Output samples [at, at + count) from in (source's samples), gain 1..256.
    void hold(const void* source, const S* in, int32_t at, int32_t count, int32_t gain);
    // Puts what is held if any of it is source's.
    void release(const void* source);
    // Puts every held piece into the output.
    void put();

private:
    struct Piece {
        const void* source;
        const S* in;
        int32_t from, to, gain;
    };
    static constexpr int32_t kMostHeld = 16;

    const MixKernels& kernels_;
    S* out_;
    int32_t covered_ = 0;
    int32_t written_ = 0;  // output samples [0, written_) have sound in out_ itself
    Piece held_[kMostHeld];
    int32_t count_ = 0;
};

// Puts a 16-bit decoder's samples into the output from where they lie, as
// putRange (with pan putFrames) would from a copy; a muted channel's are
// skipped. Without pan the pieces are held by the pass. A stereo frame split
// between two pieces is put once whole.
class DirectSink final : public SampleSink {
public:
    DirectSink(MixPass<int16_t>& pass, const void* source, int32_t pan, int32_t gain)
        : pass_(pass), source_(source), covered_(pass.covered()), pan_(pan), gain_(gain)
    {
    }

    void take(const void* samples, int32_t count) override;
    // After the last piece: an odd last sample has no partner and goes in
    // without pan, as from a copy.
    void finish();
    // Puts what the pass holds, before something that may end a piece's life.
    void putHeld() { pass_.put(); }

private:
    MixPass<int16_t>& pass_;
    const void* source_;
    int32_t covered_, pan_, gain_;
    int32_t at_ = 0;
    bool held_ = false;
    int16_t left_ = 0;
};

}  // namespace mixput
