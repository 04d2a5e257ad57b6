/*
 * Builds the tables of 16-bit mixing loops and gathers those this processor can run. The portable
 * table points at the loops of MixLoops.h; the vector table comes from a set of SSE2 operations
 * fed to a shared template, or from NEON loops written out here, depending on the build target.
 * The first call to mixKernelSets collects the usable tables, and the other two accessors hand out
 * the ends of that list.
 */
#include "basalt/src/soundlib/MixKernels.h"

#include "basalt/src/soundlib/MixLoops.h"

#if defined(__SSE2__)
#include "basalt/src/soundlib/MixVector.h"

#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

// MixKernelsAvx2.cpp: the AVX2 table, null when the build or the processor
// lacks AVX2.
const MixKernels* avx2MixKernels();

namespace {

// Add is a template argument, so adding or storing is settled at compile time and costs no test
// per sample.
template <bool Add>
void portablePanned(int16_t* out, const int16_t* in, int32_t frames, int32_t pan, int32_t gain)
{
    mixloops::panned<int16_t, Add>(out, in, frames, pan, gain);
}
template <bool Add>
void portableMonoOnStereo(int16_t* out, const int16_t* in, int32_t frames, int32_t gain)
{
    mixloops::monoOnStereo<int16_t, Add>(out, in, frames, gain);
}

// Entries go by position, in the field order of MixKernels. The adding and storing variants have
// the same signature, so swapping true and false would still compile.
constexpr MixKernels kPortable {"portable", mixloops::add<int16_t>, mixloops::scale<int16_t>, portablePanned<true>,
    portablePanned<false>, portableMonoOnStereo<true>, portableMonoOnStereo<false>, mixloops::addSources<MixSource>};

#if defined(__SSE2__)

struct Sse2 {
    using V = __m128i;
    // 128 bits hold eight 16-bit samples, or four stereo frames.
    static constexpr int32_t lanes = 8;
    static V load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
    static void store(int16_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
    static V set1(int16_t x) { return _mm_set1_epi16(x); }
    static V add(V a, V b) { return _mm_add_epi16(a, b); }
    static V adds(V a, V b) { return _mm_adds_epi16(a, b); }
    static V andv(V a, V b) { return _mm_and_si128(a, b); }
    static V mulhi(V a, V b) { return _mm_mulhi_epi16(a, b); }
    // Multiplies 16-bit lanes and sums neighbouring products into 32 bits, so interleaved left and
    // right samples can be weighted and added in one step.
    static V madd(V a, V b) { return _mm_madd_epi16(a, b); }
    static V srai32by8(V a) { return _mm_srai_epi32(a, 8); }
    static V add32(V a, V b) { return _mm_add_epi32(a, b); }
    // Narrows to 16 bits with saturation. Lanes split by unpacklo and unpackhi return to their
    // first order when packed again.
    static V packs(V lo, V hi) { return _mm_packs_epi32(lo, hi); }
    static V unpacklo(V a, V b) { return _mm_unpacklo_epi16(a, b); }
    static V unpackhi(V a, V b) { return _mm_unpackhi_epi16(a, b); }
    // Doubling a lane puts the sample in the upper half of 32 bits; the arithmetic shift then
    // brings it down with its sign.
    static V widenLo(V a) { return _mm_srai_epi32(_mm_unpacklo_epi16(a, a), 16); }
    static V widenHi(V a) { return _mm_srai_epi32(_mm_unpackhi_epi16(a, a), 16); }
    // Each frame's left (right) sample on both of its lanes.
    static V dupLeft(V v)
    {
        // Words L0 R0 L1 R1 of each half become L0 L0 L1 L1.
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
    }
    static V dupRight(V v)
    {
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 1, 1)), _MM_SHUFFLE(3, 3, 1, 1));
    }
    // Every lane twice, in order: the first lanes into first, the rest into second.
    static void pairUp(V v, V& first, V& second)
    {
        first = _mm_unpacklo_epi16(v, v);
        second = _mm_unpackhi_epi16(v, v);
    }
    // Empty because SSE2 code has no upper register halves to clear, unlike the AVX2 counterpart.
    static void leave() {}
};

constexpr MixKernels kVector = mixvector::table<Sse2>("SSE2");

#elif defined(__ARM_NEON)

int16x8_t neonScaled(int16x8_t x, int16x4_t gain)
{
    // Products are formed in 32 bits and shifted arithmetically, so -3 at gain 128 gives -384 >> 8
    // = -2, as in the portable loop. With gain at most 256 the result fits 16 bits, so the plain
    // narrowing loses nothing.
    return vcombine_s16(vmovn_s32(vshrq_n_s32(vmull_s16(vget_low_s16(x), gain), 8)),
        vmovn_s32(vshrq_n_s32(vmull_s16(vget_high_s16(x), gain), 8)));
}

void neonAdd(int16_t* out, const int16_t* in, int32_t n, int32_t gain)
{
    const int16x4_t g = vdup_n_s16(static_cast<int16_t>(gain));
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        int16x8_t x = vld1q_s16(in + i);
        // Gain 256 would give x back unchanged, so skipping the scaling only saves work.
        if (gain != 256)
            x = neonScaled(x, g);
        vst1q_s16(out + i, vqaddq_s16(vld1q_s16(out + i), x));
    }
    // The portable loop finishes the last samples, fewer than eight: of 20, 16 are done above and
    // 4 here.
    mixloops::add(out + i, in + i, n - i, gain);
}

void neonScale(int16_t* out, const int16_t* in, int32_t n, int32_t gain)
{
    const int16x4_t g = vdup_n_s16(static_cast<int16_t>(gain));
    int32_t i = 0;
    // Each block is loaded before it is stored, so in may be the same buffer as out.
    for (; i + 8 <= n; i += 8)
        vst1q_s16(out + i, neonScaled(vld1q_s16(in + i), g));
    mixloops::scale(out + i, in + i, n - i, gain);
}

void neonAddSources(int16_t* out, int32_t n, const MixSource* sources, int32_t count, bool onto)
{
    // Both local arrays have kMixMostSources entries, so count must not exceed that.
    int16x4_t gains[kMixMostSources];
    for (int32_t k = 0; k < count; ++k)
        gains[k] = vdup_n_s16(static_cast<int16_t>(sources[k].gain));
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // Without onto, out is never read and may hold anything beforehand.
        int16x8_t sum = onto ? vld1q_s16(out + i) : vdupq_n_s16(0);
        for (int32_t k = 0; k < count; ++k) {
            int16x8_t x = vld1q_s16(sources[k].in + i);
            if (sources[k].gain != 256)
                x = neonScaled(x, gains[k]);
            // Saturating after each source makes their order matter: 30000 + 10000 stops at 32767,
            // and a following -10000 gives 22767, not 30000. The portable loop clamps at the same
            // points.
            sum = vqaddq_s16(sum, x);
        }
        vst1q_s16(out + i, sum);
    }
    // The tail loop indexes from zero, so each source pointer is moved past the samples already
    // mixed.
    MixSource rest[kMixMostSources];
    for (int32_t k = 0; k < count; ++k)
        rest[k] = {sources[k].in + i, sources[k].gain};
    mixloops::addSources(out + i, n - i, rest, count, onto);
}

constexpr MixKernels kVector {"NEON", neonAdd, neonScale, portablePanned<true>, portablePanned<false>,
    portableMonoOnStereo<true>, portableMonoOnStereo<false>, neonAddSources};

#endif

MixKernelSets findSets()
{
    MixKernelSets found {};
    // Null here just leaves the entry out, and the next table moves up to first place.
    if (const MixKernels* avx2 = avx2MixKernels())
        found.sets[found.count++] = avx2;
#if defined(__SSE2__) || defined(__ARM_NEON)
    found.sets[found.count++] = &kVector;
#endif
    found.sets[found.count++] = &kPortable;
    return found;
}

}  // namespace

const MixKernelSets& mixKernelSets()
{
    // Built once, on first use; C++ makes this initialisation thread-safe, and the returned
    // reference stays valid.
    static const MixKernelSets sets = findSets();
    return sets;
}

const MixKernels& vectorMixKernels()
{
    // The portable table is always in the list, so this entry is never null; without a vector
    // table it is the portable one.
    return *mixKernelSets().sets[0];
}
const MixKernels& portableMixKernels()
{
    return kPortable;
}
