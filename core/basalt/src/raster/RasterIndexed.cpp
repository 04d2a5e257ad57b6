#include "basalt/src/raster/RasterIndexed.h"

#include "basalt/src/raster/RasterIndexedLoops.h"

#if !defined(RASTER_PORTABLE) && defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define RASTER_INDEX_NEON 1
#include <arm_neon.h>
#endif

// RasterIndexedAvx2.cpp: the AVX2 set, null when the build or the processor lacks AVX2.
const RasterIndexKernels* avx2IndexKernels();

namespace {

const RasterIndexKernels kPortable {"portable", portableCopy<uint16_t>, portableCopy<uint32_t>, portableKey<uint16_t>,
    portableKey<uint32_t>, portableKeys<uint16_t>, portableKeys<uint32_t>};

#if RASTER_INDEX_SSE2
const RasterIndexKernels kSse2 {"SSE2", sse2Copy16, sse2Copy32, sse2Key16, sse2Key32, sse2Keys16, sse2Keys32};
#endif

#if RASTER_INDEX_NEON

// ---- NEON: keyed groups of sixteen indices compared at once, skipped when
// every one is keyed and merged with the destination when some are; the
// pixels come from the portable words.

inline uint16x8_t lookEight(uint64_t x, const uint16_t* pal)
{
    return vreinterpretq_u16_u64(vcombine_u64(vcreate_u64(pixelWord(x, 0, pal)), vcreate_u64(pixelWord(x, 4, pal))));
}

inline uint32x4_t lookFour(uint64_t x, int from, const uint32_t* pal)
{
    return vreinterpretq_u32_u64(
        vcombine_u64(vcreate_u64(pixelWord(x, from, pal)), vcreate_u64(pixelWord(x, from + 2, pal))));
}

template <int N>
struct NeonKeys {
    PortableKeys<N> tail;
    uint8x16_t repeated[N];

    explicit NeonKeys(const RasterIndexKeys& k) : tail(k)
    {
        for (int n = 0; n < N; ++n)
            repeated[n] = vdupq_n_u8(k.index[n]);
    }
    // 0xFF in each byte of the sixteen indices at s that is keyed.
    uint8x16_t keyed(const uint8_t* s) const
    {
        const uint8x16_t v = vld1q_u8(s);
        uint8x16_t keyed = vceqq_u8(v, repeated[0]);
        for (int n = 1; n < N; ++n)
            keyed = vorrq_u8(keyed, vceqq_u8(v, repeated[n]));
        return keyed;
    }
};

// As sse2KeyedGroups (RasterIndexedLoops.h).
template <int N, typename Draw, typename Narrow>
void neonKeyedGroups(const uint8_t* s, int32_t w, const NeonKeys<N>& keys, Draw draw, Narrow narrow)
{
    auto group = [&](int32_t i) {
        const uint8x16_t keyed = keys.keyed(s + i);
        const uint64x2_t halves = vreinterpretq_u64_u8(keyed);
        const uint64_t lo = vgetq_lane_u64(halves, 0), hi = vgetq_lane_u64(halves, 1);
        if ((lo & hi) != ~uint64_t {0})
            draw(i, vreinterpretq_s8_u8(keyed), (lo | hi) != 0);
    };
    groupsOf<16>(w, group, narrow);
}

template <int N>
void neonKeyRow16(const uint8_t* s, uint16_t* d, int32_t w, const uint16_t* pal, const NeonKeys<N>& keys)
{
    auto draw = [&](int32_t i, int8x16_t keyed, bool some) {
        uint16x8_t a = lookEight(load64(s + i), pal);
        uint16x8_t b = lookEight(load64(s + i + 8), pal);
        if (some) {
            a = vbslq_u16(vreinterpretq_u16_s16(vmovl_s8(vget_low_s8(keyed))), vld1q_u16(d + i), a);
            b = vbslq_u16(vreinterpretq_u16_s16(vmovl_s8(vget_high_s8(keyed))), vld1q_u16(d + i + 8), b);
        }
        vst1q_u16(d + i, a);
        vst1q_u16(d + i + 8, b);
    };
    neonKeyedGroups(s, w, keys, draw, [&] { portableKeyRow(s, d, w, pal, keys.tail); });
}

template <int N>
void neonKeyRow32(const uint8_t* s, uint32_t* d, int32_t w, const uint32_t* pal, const NeonKeys<N>& keys)
{
    auto draw = [&](int32_t i, int8x16_t keyed, bool some) {
        const uint64_t x0 = load64(s + i), x1 = load64(s + i + 8);
        uint32x4_t v[4] = {lookFour(x0, 0, pal), lookFour(x0, 4, pal), lookFour(x1, 0, pal), lookFour(x1, 4, pal)};
        if (some) {
            const int16x8_t lo = vmovl_s8(vget_low_s8(keyed)), hi = vmovl_s8(vget_high_s8(keyed));
            const int32x4_t masks[4] = {vmovl_s16(vget_low_s16(lo)), vmovl_s16(vget_high_s16(lo)),
                vmovl_s16(vget_low_s16(hi)), vmovl_s16(vget_high_s16(hi))};
            for (int q = 0; q < 4; ++q)
                v[q] = vbslq_u32(vreinterpretq_u32_s32(masks[q]), vld1q_u32(d + i + 4 * q), v[q]);
        }
        for (int q = 0; q < 4; ++q)
            vst1q_u32(d + i + 4 * q, v[q]);
    };
    neonKeyedGroups(s, w, keys, draw, [&] { portableKeyRow(s, d, w, pal, keys.tail); });
}

void neonKey16(const RasterIndexRows<uint16_t>& r)
{
    keyedRows<NeonKeys>(r, [](const auto&... a) { neonKeyRow16(a...); });
}

void neonKey32(const RasterIndexRows<uint32_t>& r)
{
    keyedRows<NeonKeys>(r, [](const auto&... a) { neonKeyRow32(a...); });
}

const RasterIndexKernels kNeon {"NEON", portableCopy<uint16_t>, portableCopy<uint32_t>, neonKey16, neonKey32,
    portableKeys<uint16_t>, portableKeys<uint32_t>};

#endif

RasterIndexKernelSets findSets()
{
    RasterIndexKernelSets found {};
    if (const RasterIndexKernels* avx2 = avx2IndexKernels())
        found.sets[found.count++] = avx2;
#if RASTER_INDEX_SSE2
    found.sets[found.count++] = &kSse2;
#elif RASTER_INDEX_NEON
    found.sets[found.count++] = &kNeon;
#endif
    found.sets[found.count++] = &kPortable;
    return found;
}

}  // namespace

const RasterIndexKernelSets& rasterIndexKernelSets()
{
    static const RasterIndexKernelSets sets = findSets();
    return sets;
}

const RasterIndexKernels& rasterIndexKernels()
{
    static const RasterIndexKernels& best = *rasterIndexKernelSets().sets[0];
    return best;
}
