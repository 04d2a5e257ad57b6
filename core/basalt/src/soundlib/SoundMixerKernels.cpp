/*
 * Puts samples into a mixing pass, adding where sound already lies and storing beyond it, so the
 * output need not be cleared first. The put functions split their range at covered and run each
 * part through the fastest loop that fits, handling a stereo frame cut by that border by hand.
 * MixPass<int16_t> delays this for unpanned pieces by keeping pointers to them, and its put()
 * later mixes several in one go. DirectSink feeds a decoder's pieces either to that list or, with
 * pan, straight into the output after emptying the list.
 */
#include "basalt/src/soundlib/SoundMixerKernels.h"

#include "basalt/src/soundlib/MixLoops.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace mixput {

namespace {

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
// add is a run-time choice between two table entries here, while the 8-bit overload turns it into
// a template argument.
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

}  // namespace

// Samples [from, to) of in into out, gain applied: added below covered
// (other channels' sound is there), stored from there on. in may equal out.
template <typename S>
void putRange(const MixKernels& k, S* out, const S* in, int32_t from, int32_t to, int32_t covered, int32_t gain)
{
    // The clamp also serves a covered outside the range. With from 0, to 256 and covered 100, 100
    // samples are added and 156 stored; with covered -4 all 256 are stored.
    const int32_t split = std::clamp(covered, from, to);
    addSamples(k, out + from, in + from, split - from, gain);
    // A gain of 256 leaves samples unchanged, so storing is a plain copy, or nothing at all when
    // in is out.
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
    // Halving rounds down to whole frames. With covered 5, frames 0 and 1 are added, frame 2 is
    // the split one (sample 4 adds, sample 5 is stored), and storing starts at frame 3.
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

template <typename S>
void putMonoOnStereo(
    const MixKernels& k, S* out, int32_t at, const S* in, int32_t frames, int32_t covered, int32_t gain)
{
    // covered counts from the output's start, so at is taken off first: covered 7 and at 4 leave
    // one frame to add, and the next is split at sample 6.
    int32_t f = std::clamp((covered - at) / 2, 0, frames);
    S* to = out + at;
    monoFrames(k, true, to, in, f, gain);
    if (f < frames && at + 2 * f < covered) {
        const int32_t v = mixloops::scaled(in[f], gain);
        to[2 * f] = saturate<S>(to[2 * f] + v);
        // Stored without saturation, since a gain of at most 256 does not make a sample larger.
        to[2 * f + 1] = static_cast<S>(v);
        ++f;
    }
    monoFrames(k, false, to + 2 * f, in + f, frames - f, gain);
}

// The general path, one frame at a time, for channel counts the other loops do not handle.
// Channels are summed in 32 bits and cut to the sample range only at the end, so loud channels of
// opposite sign can cancel first. Pan has no effect on mono output.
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
            // With three source channels, left gets the first and third and right the second and
            // third. A mono source lands on both sides by the same rule.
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

template <typename S>
void silence(S* out, int32_t from, int32_t to)
{
    // An empty or reversed range must stop here, because a negative length would turn into a huge
    // size_t.
    if (to > from)
        std::memset(out + from, 0, static_cast<size_t>(to - from) * sizeof(S));
}

void MixPass<int16_t>::cover(int32_t to)
{
    // covered_ includes held pieces, written_ only what is in the output's memory. They may be
    // made equal only while nothing is held; otherwise put() would add onto memory that has not
    // been written.
    covered_ = std::max(covered_, to);
    if (count_ == 0)
        written_ = covered_;
}

void MixPass<int16_t>::hold(const void* source, const int16_t* in, int32_t at, int32_t count, int32_t gain)
{
    if (count <= 0)
        return;
    // A full list is emptied first, so the seventeenth piece puts the sixteen before it.
    if (count_ == kMostHeld)
        put();
    // Only the pointer is kept, so the samples must stay valid and unchanged until put() or
    // release() has run.
    held_[count_++] = {source, in, at, at + count, gain};
}

void MixPass<int16_t>::release(const void* source)
{
    for (int32_t i = 0; i < count_; ++i)
        if (held_[i].source == source) {
            // Puts the other sources' pieces as well, since putting one source's alone would
            // change the order of the sums and so where they saturate.
            put();
            return;
        }
}

// The output is put span by span, a span ending wherever a piece starts or
// ends or where the sound already written ends; over each, the pieces lying
// there in the order they came, a few per pass over the output, the first
// onto what is written or onto silence.
void MixPass<int16_t>::put()
{
    if (count_ == 0)
        return;
    int32_t at = held_[0].from, end = held_[0].to;
    for (int32_t i = 1; i < count_; ++i) {
        at = std::min(at, held_[i].from);
        end = std::max(end, held_[i].to);
    }
    // With written_ 100 and pieces [0, 200) and [50, 150), the spans are [0, 50), [50, 100), [100,
    // 150) and [150, 200). Each border taken for next lies beyond at, so the loop advances every
    // time.
    while (at < end) {
        int32_t next = at < written_ ? std::min(end, written_) : end;
        MixSource sources[kMostHeld];
        int32_t n = 0;
        for (int32_t i = 0; i < count_; ++i) {
            const Piece& p = held_[i];
            if (p.from > at) {
                next = std::min(next, p.from);
            } else if (p.to > at) {
                next = std::min(next, p.to);
                sources[n++] = {p.in + (at - p.from), p.gain};
            }
        }
        bool onto = at < written_;
        // A lone piece at full gain on unwritten output is just copied, and clearing n skips the
        // kernel loop.
        if (n == 1 && !onto && sources[0].gain == 256) {
            std::memcpy(out_ + at, sources[0].in, static_cast<size_t>(next - at) * sizeof(int16_t));
            n = 0;
        }
        for (int32_t k = 0; k < n; k += kMixMostSources) {
            kernels_.addSources(out_ + at, next - at, sources + k, std::min(n - k, kMixMostSources), onto);
            // Once the first group is stored, the groups after it must add to it or they would
            // overwrite it.
            onto = true;
        }
        at = next;
    }
    count_ = 0;
    written_ = std::max(written_, end);
}

void DirectSink::take(const void* samples, int32_t count)
{
    const auto* in = static_cast<const int16_t*>(samples);
    if (gain_ == 0 || pan_ == 0) {
        if (gain_ > 0)
            pass_.hold(source_, in, at_, count, gain_);
        // Advances for a muted channel too, so that later pieces keep their place in time.
        at_ += count;
        return;
    }
    // covered_ counts held pieces as sound, so they have to be in the output before putFrames adds
    // onto that range.
    pass_.put();
    const MixKernels& kernels = pass_.kernels();
    int16_t* out = pass_.out();
    if (held_ && count > 0) {
        // Joins the left sample kept from the last piece with this piece's first. After a piece of
        // 3 samples at_ is 3 and sample 2 is kept; a next piece of 5 completes the frame at 2, and
        // its other 4 samples start at 4.
        const int16_t frame[2] = {left_, in[0]};
        putFrames(kernels, out + at_ - 1, frame, 1, covered_ - (at_ - 1), pan_, gain_);
        held_ = false;
        ++in, --count, ++at_;
    }
    putFrames(kernels, out + at_, in, count / 2, covered_ - at_, pan_, gain_);
    at_ += count / 2 * 2;
    if (count & 1) {
        left_ = in[count - 1];
        held_ = true;
        // Counts the kept sample although it is not yet in the output, which is why its place is
        // at_ - 1 later on.
        ++at_;
    }
}

void DirectSink::finish()
{
    if (held_)
        putRange(pass_.kernels(), pass_.out() + at_ - 1, &left_, 0, 1, covered_ - (at_ - 1), gain_);
    held_ = false;
}

// The template bodies are in this source file alone, so both sample widths must be instantiated
// here for other files to link.
template void putRange(const MixKernels&, int16_t*, const int16_t*, int32_t, int32_t, int32_t, int32_t);
template void putRange(const MixKernels&, int8_t*, const int8_t*, int32_t, int32_t, int32_t, int32_t);
template void putFrames(const MixKernels&, int16_t*, const int16_t*, int32_t, int32_t, int32_t, int32_t);
template void putFrames(const MixKernels&, int8_t*, const int8_t*, int32_t, int32_t, int32_t, int32_t);
template void putMonoOnStereo(const MixKernels&, int16_t*, int32_t, const int16_t*, int32_t, int32_t, int32_t);
template void putMonoOnStereo(const MixKernels&, int8_t*, int32_t, const int8_t*, int32_t, int32_t, int32_t);
template int32_t putConverted(int16_t*, int32_t, const int16_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
template int32_t putConverted(int8_t*, int32_t, const int8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
template void silence(int16_t*, int32_t, int32_t);
template void silence(int8_t*, int32_t, int32_t);

}  // namespace mixput
