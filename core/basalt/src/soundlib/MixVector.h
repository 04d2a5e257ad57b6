#pragma once
// The vector loops of MixKernels, written once over an instruction set T
// (MixKernels.cpp: SSE2, MixKernelsAvx2.cpp: AVX2). T gives the vector type
// V of 16-bit lanes, `lanes` and the operations below; every operation keeps
// to 128-bit halves except where T says otherwise, so that both sets walk the
// samples in the same order. Leftover samples go through the portable loops,
// after T::leave(), which clears the upper halves of 256-bit registers: left
// dirty, they slow the SSE code that runs next (the compiler leaves the
// clearing out where it sees the call go to a local function).
//
// The file built for AVX2 includes this, so everything here has internal
// linkage and nothing inline from elsewhere is used: otherwise the linker
// could take its AVX2 copy for the rest of the program.
#include "basalt/src/soundlib/MixKernels.h"

#include <cstdint>

namespace {
namespace mixvector {

// (x * c) >> 8 for c in 0..256, exactly, in 16-bit lanes: the high half of
// x * (c << 8) while c << 8 fits a signed lane (c below 128), else x plus
// the high half of x * ((c - 256) << 8).
inline int16_t scaleFactor(int32_t c)
{
    return static_cast<int16_t>((c < 128 ? c : c - 256) * 256);
}
inline int16_t scaleMask(int32_t c)
{
    return static_cast<int16_t>(c < 128 ? 0 : -1);
}

template <class T>
struct Scale {
    typename T::V k, m;
    explicit Scale(int32_t c) : k(T::set1(scaleFactor(c))), m(T::set1(scaleMask(c))) {}
    typename T::V operator()(typename T::V x) const { return T::add(T::mulhi(x, k), T::andv(x, m)); }
};

template <class T>
void add(int16_t* out, const int16_t* in, int32_t n, int32_t gain)
{
    int32_t i = 0;
    if (gain == 256) {
        for (; i + T::lanes <= n; i += T::lanes)
            T::store(out + i, T::adds(T::load(out + i), T::load(in + i)));
    } else {
        const Scale<T> scaled(gain);
        for (; i + T::lanes <= n; i += T::lanes)
            T::store(out + i, T::adds(T::load(out + i), scaled(T::load(in + i))));
    }
    T::leave();
    portableMixKernels().add(out + i, in + i, n - i, gain);
}

template <class T>
void scale(int16_t* out, const int16_t* in, int32_t n, int32_t gain)
{
    const Scale<T> scaled(gain);
    int32_t i = 0;
    for (; i + T::lanes <= n; i += T::lanes)
        T::store(out + i, scaled(T::load(in + i)));
    T::leave();
    portableMixKernels().scale(out + i, in + i, n - i, gain);
}

// Stereo frames through the pan law and the gain, as 32-bit lanes (a
// panned side can exceed 16 bits). Each side is base + t: t the sample the
// side takes from (its own, or the other side's) scaled by the pan factor,
// base the sample the law adds unscaled, or 0. The gain then multiplies
// both terms in one 16 x 16 -> 32-bit multiply-add, whose factor for the
// side's own sample is 0 where the law adds none.
template <class T, bool Add>
void panned(int16_t* out, const int16_t* in, int32_t frames, int32_t pan, int32_t gain)
{
    using V = typename T::V;
    const bool fromRight = pan < 0;  // both sides scale the right sample
    const int32_t cl = fromRight ? -pan : 256 - pan;  // left side's factor
    const int32_t cr = fromRight ? 256 + pan : pan;  // right side's factor
    int16_t k[16], m[16], gains[16];
    for (int32_t i = 0; i < 16; i += 2) {
        k[i] = scaleFactor(cl), k[i + 1] = scaleFactor(cr);
        m[i] = scaleMask(cl), m[i + 1] = scaleMask(cr);
    }
    // The multiply-add's pairs (own sample, t), a side in each 32-bit lane, left
    // first: pan < 0 adds the left sample to the left side, pan > 0 the right
    // one to the right.
    for (int32_t i = 0; i < 16; i += 4) {
        gains[i] = static_cast<int16_t>(fromRight ? gain : 0), gains[i + 1] = static_cast<int16_t>(gain);
        gains[i + 2] = static_cast<int16_t>(fromRight ? 0 : gain), gains[i + 3] = static_cast<int16_t>(gain);
    }
    const V kv = T::load(k), mv = T::load(m), g = T::load(gains);
    const int32_t step = T::lanes / 2;
    int32_t f = 0;
    for (; f + step <= frames; f += step) {
        const V v = T::load(in + 2 * f);
        const V dup = fromRight ? T::dupRight(v) : T::dupLeft(v);
        const V t = T::add(T::mulhi(dup, kv), T::andv(dup, mv));
        V lo = T::srai32by8(T::madd(T::unpacklo(v, t), g));
        V hi = T::srai32by8(T::madd(T::unpackhi(v, t), g));
        if (Add) {
            const V o = T::load(out + 2 * f);
            lo = T::add32(lo, T::widenLo(o));
            hi = T::add32(hi, T::widenHi(o));
        }
        T::store(out + 2 * f, T::packs(lo, hi));
    }
    T::leave();
    (Add ? portableMixKernels().addPanned : portableMixKernels().storePanned)(
        out + 2 * f, in + 2 * f, frames - f, pan, gain);
}

template <class T, bool Add>
void monoOnStereo(int16_t* out, const int16_t* in, int32_t frames, int32_t gain)
{
    using V = typename T::V;
    const Scale<T> scaled(gain);
    int32_t f = 0;
    for (; f + T::lanes <= frames; f += T::lanes) {
        const V v = gain == 256 ? T::load(in + f) : scaled(T::load(in + f));
        V first, second;
        T::pairUp(v, first, second);
        if (Add) {
            first = T::adds(first, T::load(out + 2 * f));
            second = T::adds(second, T::load(out + 2 * f + T::lanes));
        }
        T::store(out + 2 * f, first);
        T::store(out + 2 * f + T::lanes, second);
    }
    T::leave();
    (Add ? portableMixKernels().addMonoOnStereo : portableMixKernels().storeMonoOnStereo)(
        out + 2 * f, in + f, frames - f, gain);
}

// addSources over K sources; Unity when every gain is 256, Onto when the sum
// starts from out.
template <class T, int K, bool Unity, bool Onto>
void addSourcesOf(int16_t* out, int32_t n, const MixSource* sources)
{
    using V = typename T::V;
    const int16_t* in[K];
    V factor[K], mask[K];
    for (int k = 0; k < K; ++k) {
        in[k] = sources[k].in;
        factor[k] = T::set1(scaleFactor(sources[k].gain));
        mask[k] = T::set1(scaleMask(sources[k].gain));
    }
    auto source = [&](int k, int32_t i) {
        const V x = T::load(in[k] + i);
        return Unity ? x : T::add(T::mulhi(x, factor[k]), T::andv(x, mask[k]));
    };
    int32_t i = 0;
    for (; i + T::lanes <= n; i += T::lanes) {
        V sum = Onto ? T::adds(T::load(out + i), source(0, i)) : source(0, i);
        for (int k = 1; k < K; ++k)
            sum = T::adds(sum, source(k, i));
        T::store(out + i, sum);
    }
    MixSource rest[K];
    for (int k = 0; k < K; ++k)
        rest[k] = {in[k] + i, sources[k].gain};
    T::leave();
    portableMixKernels().addSources(out + i, n - i, rest, K, Onto);
}

template <class T, int K>
void addSourcesOf(int16_t* out, int32_t n, const MixSource* sources, bool unity, bool onto)
{
    if (unity)
        (onto ? addSourcesOf<T, K, true, true> : addSourcesOf<T, K, true, false>)(out, n, sources);
    else
        (onto ? addSourcesOf<T, K, false, true> : addSourcesOf<T, K, false, false>)(out, n, sources);
}

template <class T>
void addSources(int16_t* out, int32_t n, const MixSource* sources, int32_t count, bool onto)
{
    static_assert(kMixMostSources == 4);
    bool unity = true;
    for (int32_t k = 0; k < count; ++k)
        unity = unity && sources[k].gain == 256;
    switch (count) {
    case 1: addSourcesOf<T, 1>(out, n, sources, unity, onto); break;
    case 2: addSourcesOf<T, 2>(out, n, sources, unity, onto); break;
    case 3: addSourcesOf<T, 3>(out, n, sources, unity, onto); break;
    default: addSourcesOf<T, 4>(out, n, sources, unity, onto); break;
    }
}

// Constant: a table built for AVX2 must need no code to set it up, which
// would run on every processor.
template <class T>
constexpr MixKernels table(const char* name)
{
    return {name, add<T>, scale<T>, panned<T, true>, panned<T, false>, monoOnStereo<T, true>, monoOnStereo<T, false>,
        addSources<T>};
}

}  // namespace mixvector
}  // namespace
