#pragma once
// The mixer's portable inner loops: one channel's samples added into the
// mix with saturation (or stored, for the first channel of a pass), with
// gain and pan. Gains run 0..256 (256 unity) and scale as (x * gain) >> 8,
// pans -256..256 follow the integer pan law; all shifts are arithmetic.
// They define the mix; the vector loops of MixKernels.h give the same samples.
#include <algorithm>
#include <cstdint>

namespace mixloops {

template <typename S>
struct Limits;
template <>
struct Limits<int16_t> {
    static constexpr int32_t lo = -32768, hi = 32767;
};
template <>
struct Limits<int8_t> {
    static constexpr int32_t lo = -128, hi = 127;
};

template <typename S>
inline S saturate(int32_t v)
{
    return static_cast<S>(std::clamp(v, Limits<S>::lo, Limits<S>::hi));
}

inline int32_t scaled(int32_t v, int32_t gain)
{
    return (v * gain) >> 8;
}

// out[i] = clamp(out[i] + (in[i] scaled)); gain 256 adds as is.
template <typename S>
void add(S* out, const S* in, int32_t n, int32_t gain)
{
    for (int32_t i = 0; i < n; ++i)
        out[i] = saturate<S>(out[i] + scaled(in[i], gain));
}

// out[i] = in[i] scaled (gain below 256, so no clamp); in may be out.
template <typename S>
void scale(S* out, const S* in, int32_t n, int32_t gain)
{
    for (int32_t i = 0; i < n; ++i)
        out[i] = static_cast<S>(scaled(in[i], gain));
}

// Pan law, then gain, on one stereo frame.
inline void panFrame(int32_t& l, int32_t& r, int32_t pan, int32_t gain)
{
    if (pan < 0) {
        int32_t nl = l + ((-pan * r) >> 8);
        r = ((256 + pan) * r) >> 8;
        l = nl;
    } else if (pan > 0) {
        int32_t nr = r + ((pan * l) >> 8);
        l = ((256 - pan) * l) >> 8;
        r = nr;
    }
    l = scaled(l, gain);
    r = scaled(r, gain);
}

// Stereo frames panned and scaled, then added into out (Add) or stored
// alone, with saturation either way.
template <typename S, bool Add>
void panned(S* out, const S* in, int32_t frames, int32_t pan, int32_t gain)
{
    for (int32_t f = 0; f < frames; ++f) {
        int32_t l = in[2 * f], r = in[2 * f + 1];
        panFrame(l, r, pan, gain);
        out[2 * f] = saturate<S>((Add ? out[2 * f] : 0) + l);
        out[2 * f + 1] = saturate<S>((Add ? out[2 * f + 1] : 0) + r);
    }
}

// Each source in turn, scaled, added with saturation to each sample of out
// (onto) or of silence.
template <typename Source>
void addSources(int16_t* out, int32_t n, const Source* sources, int32_t count, bool onto)
{
    for (int32_t i = 0; i < n; ++i) {
        int32_t sum = onto ? out[i] : 0;
        for (int32_t k = 0; k < count; ++k)
            sum = saturate<int16_t>(sum + scaled(sources[k].in[i], sources[k].gain));
        out[i] = static_cast<int16_t>(sum);
    }
}

// Mono samples, scaled, onto both sides of stereo frames.
template <typename S, bool Add>
void monoOnStereo(S* out, const S* in, int32_t frames, int32_t gain)
{
    for (int32_t f = 0; f < frames; ++f) {
        int32_t v = scaled(in[f], gain);
        out[2 * f] = saturate<S>((Add ? out[2 * f] : 0) + v);
        out[2 * f + 1] = saturate<S>((Add ? out[2 * f + 1] : 0) + v);
    }
}

}  // namespace mixloops
