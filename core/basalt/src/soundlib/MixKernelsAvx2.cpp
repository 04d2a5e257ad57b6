// The mixer's inner loops for AVX2: this file alone is built with -mavx2 on
// x86-64 (see soundlib.cmake), and its table is used only where the
// processor has AVX2.
#include "basalt/src/soundlib/MixKernels.h"

#if defined(__AVX2__)
#include "basalt/src/soundlib/MixVector.h"

#include <immintrin.h>

namespace {

struct Avx2 {
    using V = __m256i;
    static constexpr int32_t lanes = 16;
    static V load(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
    static void store(int16_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }
    static V set1(int16_t x) { return _mm256_set1_epi16(x); }
    static V add(V a, V b) { return _mm256_add_epi16(a, b); }
    static V adds(V a, V b) { return _mm256_adds_epi16(a, b); }
    static V andv(V a, V b) { return _mm256_and_si256(a, b); }
    static V mulhi(V a, V b) { return _mm256_mulhi_epi16(a, b); }
    static V madd(V a, V b) { return _mm256_madd_epi16(a, b); }
    static V srai32by8(V a) { return _mm256_srai_epi32(a, 8); }
    static V add32(V a, V b) { return _mm256_add_epi32(a, b); }
    // Unpacking and packing keep to 128-bit halves, so together they keep the order.
    static V packs(V lo, V hi) { return _mm256_packs_epi32(lo, hi); }
    static V unpacklo(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
    static V unpackhi(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
    static V widenLo(V a) { return _mm256_srai_epi32(_mm256_unpacklo_epi16(a, a), 16); }
    static V widenHi(V a) { return _mm256_srai_epi32(_mm256_unpackhi_epi16(a, a), 16); }
    // One byte shuffle each instead of the two word shuffles SSE2 needs; the
    // byte indices count within each 128-bit half.
    static V dupLeft(V v) { return _mm256_shuffle_epi8(v, _mm256_broadcastsi128_si256(byteShuffle(0))); }
    static V dupRight(V v) { return _mm256_shuffle_epi8(v, _mm256_broadcastsi128_si256(byteShuffle(2))); }
    // The two bytes at from in each of the four frames of a half, twice.
    static __m128i byteShuffle(char from)
    {
        return _mm_setr_epi8(from, from + 1, from, from + 1, from + 4, from + 5, from + 4, from + 5, from + 8, from + 9,
            from + 8, from + 9, from + 12, from + 13, from + 12, from + 13);
    }
    static void pairUp(V v, V& first, V& second)
    {
        const V lo = _mm256_unpacklo_epi16(v, v), hi = _mm256_unpackhi_epi16(v, v);
        first = _mm256_permute2x128_si256(lo, hi, 0x20);
        second = _mm256_permute2x128_si256(lo, hi, 0x31);
    }
    static void leave() { _mm256_zeroupper(); }
};

constexpr MixKernels kAvx2 = mixvector::table<Avx2>("AVX2");

}  // namespace

const MixKernels* avx2MixKernels()
{
    return __builtin_cpu_supports("avx2") ? &kAvx2 : nullptr;
}

#else

const MixKernels* avx2MixKernels()
{
    return nullptr;
}

#endif
