// The AVX2 set of the indexed kernels: this file alone is built with -mavx2 on
// x86-64 (see CMakeLists.txt), and its set is used only where the processor
// has AVX2.
#include "basalt/src/raster/RasterIndexed.h"

#include "basalt/src/raster/RasterIndexedLoops.h"

#if defined(__AVX2__) && !defined(RASTER_PORTABLE)
#include <immintrin.h>

namespace {

// 32-bit pixels are stored and merged eight at a time. The 16-bit kernels keep
// to the SSE2 loops: their time goes into reading the palette, which wider
// vectors do not shorten. Each 256-bit row clears the upper halves itself
// (the compiler leaves them dirty when the row ends in a call to a local function).

inline __m256i lookEightWide(const uint8_t* s, const uint32_t* pal)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lookFour(s, pal)), lookFour(s + 4, pal), 1);
}

void avx2CopyRow32(const uint8_t* s, uint32_t* d, int32_t w, const uint32_t* pal)
{
    groupsOf<8>(
        w, [&](int32_t i) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), lookEightWide(s + i, pal)); },
        [&](int32_t i) { d[i] = pal[s[i]]; });
    _mm256_zeroupper();
}

template <int N>
void avx2KeyRow32(const uint8_t* s, uint32_t* d, int32_t w, const uint32_t* pal, const Sse2Keys<N>& keys)
{
    // Eight pixels from the indices at i, merged with the destination where the
    // low eight bytes of keyed say.
    auto eight = [&](int32_t i, __m128i keyed, bool some) {
        auto* out = reinterpret_cast<__m256i*>(d + i);
        const __m256i v = lookEightWide(s + i, pal);
        _mm256_storeu_si256(
            out, some ? _mm256_blendv_epi8(v, _mm256_loadu_si256(out), _mm256_cvtepi8_epi32(keyed)) : v);
    };
    auto wide = [&](int32_t i, __m128i keyed, bool some) {
        eight(i, keyed, some);
        eight(i + 8, _mm_srli_si128(keyed, 8), some);
    };
    sse2KeyedSpans(s, d, w, pal, keys, wide, eight);
    _mm256_zeroupper();
}

void avx2Copy32(const RasterIndexRows<uint32_t>& r)
{
    eachRow(r, avx2CopyRow32);
}

void avx2Key32(const RasterIndexRows<uint32_t>& r)
{
    keyedRows<Sse2Keys>(r, [](const auto&... a) { avx2KeyRow32(a...); });
}

const RasterIndexKernels kAvx2 {"AVX2", sse2Copy16, avx2Copy32, sse2Key16, avx2Key32, sse2Keys16, sse2Keys32};

}  // namespace

const RasterIndexKernels* avx2IndexKernels()
{
    return __builtin_cpu_supports("avx2") ? &kAvx2 : nullptr;
}

#else

const RasterIndexKernels* avx2IndexKernels()
{
    return nullptr;
}

#endif
