/*
 * Chooses the loops that turn palette indices into pixels and remembers which indices match a
 * colour key. findSets lists the available kernel sets in order of preference, and
 * rasterIndexKernels settles on the first for the life of the process. The NEON set is defined
 * here and compares indices in groups, while the portable, SSE2 and AVX2 loops come from
 * elsewhere. rasterIndexKeysOf uses the chosen set to search a palette for a key and caches the
 * answer in the palette itself.
 */
#include "basalt/src/raster/RasterIndexed.h"

#include "basalt/src/raster/RasterIndexedLoops.h"
#include "basalt/src/raster/RasterTypes.h"

#if !defined(RASTER_PORTABLE) && defined(__ARM_NEON) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define RASTER_INDEX_NEON 1
#include <arm_neon.h>
#endif

// RasterIndexedAvx2.cpp: the AVX2 set, null when the build or the processor lacks AVX2.
const RasterIndexKernels* avx2IndexKernels();

namespace {

// Filled by position: name, then the 16-bit and 32-bit versions of copy, keyed copy and key
// search.
const RasterIndexKernels kPortable {"portable", portableCopy<uint16_t>, portableCopy<uint32_t>, portableKey<uint16_t>,
    portableKey<uint32_t>, portableKeys<uint16_t>, portableKeys<uint32_t>};

#if RASTER_INDEX_SSE2
const RasterIndexKernels kSse2 {"SSE2", sse2Copy16, sse2Copy32, sse2Key16, sse2Key32, sse2Keys16, sse2Keys32};
#endif

#if RASTER_INDEX_NEON

// ---- NEON: keyed groups of sixteen (then eight) indices compared at once,
// skipped when every one is keyed and merged with the destination when some
// are; the pixels come from the portable words.

inline uint16x8_t lookEight(uint64_t x, const uint16_t* pal)
{
    return vreinterpretq_u16_u64(vcombine_u64(vcreate_u64(pixelWord(x, 0, pal)), vcreate_u64(pixelWord(x, 4, pal))));
}

// A 64-bit word holds two 32-bit pixels, so four take two words, starting at indices from and from
// + 2. Eight pixels need calls with from 0 and 4.
inline uint32x4_t lookFour(uint64_t x, int from, const uint32_t* pal)
{
    return vreinterpretq_u32_u64(
        vcombine_u64(vcreate_u64(pixelWord(x, from, pal)), vcreate_u64(pixelWord(x, from + 2, pal))));
}

// The keyed indices, each spread over a whole vector for comparing, plus the portable form for the
// pixels left at the end of a row. N must be at least 1, because the first vector is compared
// unconditionally.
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
    uint8x16_t keyed(const uint8_t* s) const { return keyedOf(vld1q_u8(s)); }
    // The same for the eight indices at s, in the low eight bytes.
    uint8x16_t keyedEight(const uint8_t* s) const { return keyedOf(vcombine_u8(vld1_u8(s), vdup_n_u8(0))); }

private:
    uint8x16_t keyedOf(uint8x16_t v) const
    {
        uint8x16_t keyed = vceqq_u8(v, repeated[0]);
        for (int n = 1; n < N; ++n)
            keyed = vorrq_u8(keyed, vceqq_u8(v, repeated[n]));
        return keyed;
    }
};

// As sse2KeyedSpans (RasterIndexedLoops.h).
template <int N, typename D, typename Wide, typename Half>
void neonKeyedSpans(const uint8_t* s, D* d, int32_t w, const D* pal, const NeonKeys<N>& keys, Wide wide, Half half)
{
    // The first callback takes sixteen indices, the second eight and the last a single one.
    keyedSpans(
        w,
        [&](int32_t i) {
            const uint8x16_t keyed = keys.keyed(s + i);
            const uint64x2_t halves = vreinterpretq_u64_u8(keyed);
            const uint64_t lo = vgetq_lane_u64(halves, 0), hi = vgetq_lane_u64(halves, 1);
            // All bits set in both halves means every index is keyed, so nothing is written. Any
            // bit set in either half means the destination has to be merged in.
            if ((lo & hi) != ~uint64_t {0})
                wide(i, vreinterpretq_s8_u8(keyed), (lo | hi) != 0);
        },
        [&](int32_t i) {
            const uint8x16_t keyed = keys.keyedEight(s + i);
            // Only the low half counts. The high half was filled with zeros, which would show up
            // as keyed whenever index 0 is.
            const uint64_t lo = vgetq_lane_u64(vreinterpretq_u64_u8(keyed), 0);
            if (lo != ~uint64_t {0})
                half(i, vreinterpretq_s8_u8(keyed), lo != 0);
        },
        [&](int32_t i) { keys.tail.put(s, d, i, pal); });
}

template <int N>
void neonKeyRow16(const uint8_t* s, uint16_t* d, int32_t w, const uint16_t* pal, const NeonKeys<N>& keys)
{
    // Eight pixels from the indices at i, merged with the destination where keyed (eight bytes) says.
    auto eight = [&](int32_t i, int8x8_t keyed, bool some) {
        const uint16x8_t v = lookEight(load64(s + i), pal);
        // Sign extension widens a keyed byte 0xFF to 0xFFFF, a full mask for one 16-bit pixel, and
        // the select keeps the destination where it is set. With no keyed index the destination is
        // not read at all.
        vst1q_u16(d + i, some ? vbslq_u16(vreinterpretq_u16_s16(vmovl_s8(keyed)), vld1q_u16(d + i), v) : v);
    };
    auto wide = [&](int32_t i, int8x16_t keyed, bool some) {
        eight(i, vget_low_s8(keyed), some);
        eight(i + 8, vget_high_s8(keyed), some);
    };
    auto half = [&](int32_t i, int8x16_t keyed, bool some) { eight(i, vget_low_s8(keyed), some); };
    neonKeyedSpans(s, d, w, pal, keys, wide, half);
}

template <int N>
void neonKeyRow32(const uint8_t* s, uint32_t* d, int32_t w, const uint32_t* pal, const NeonKeys<N>& keys)
{
    // Eight pixels from the indices at i, merged with the destination where keyed (eight bytes) says.
    auto eight = [&](int32_t i, int8x8_t keyed, bool some) {
        const uint64_t x = load64(s + i);
        uint32x4_t v[2] = {lookFour(x, 0, pal), lookFour(x, 4, pal)};
        if (some) {
            // Widened twice, from 8 to 16 to 32 bits, so that each mask covers a whole pixel;
            // signed types make 0xFF grow into 0xFFFFFFFF.
            const int16x8_t wider = vmovl_s8(keyed);
            const int32x4_t masks[2] = {vmovl_s16(vget_low_s16(wider)), vmovl_s16(vget_high_s16(wider))};
            for (int q = 0; q < 2; ++q)
                v[q] = vbslq_u32(vreinterpretq_u32_s32(masks[q]), vld1q_u32(d + i + 4 * q), v[q]);
        }
        for (int q = 0; q < 2; ++q)
            vst1q_u32(d + i + 4 * q, v[q]);
    };
    auto wide = [&](int32_t i, int8x16_t keyed, bool some) {
        eight(i, vget_low_s8(keyed), some);
        eight(i + 8, vget_high_s8(keyed), some);
    };
    auto half = [&](int32_t i, int8x16_t keyed, bool some) { eight(i, vget_low_s8(keyed), some); };
    neonKeyedSpans(s, d, w, pal, keys, wide, half);
}

// The generic lambda leaves N to be deduced from the type of the keys object it receives.
void neonKey16(const RasterIndexRows<uint16_t>& r)
{
    keyedRows<NeonKeys>(r, [](const auto&... a) { neonKeyRow16(a...); });
}

void neonKey32(const RasterIndexRows<uint32_t>& r)
{
    keyedRows<NeonKeys>(r, [](const auto&... a) { neonKeyRow32(a...); });
}

// Only the keyed copies have NEON loops; plain copies and the key search use the portable
// functions.
const RasterIndexKernels kNeon {"NEON", portableCopy<uint16_t>, portableCopy<uint32_t>, neonKey16, neonKey32,
    portableKeys<uint16_t>, portableKeys<uint32_t>};

#endif

// Order matters, as the first entry is the one used. The portable set is added unconditionally, so
// the list is never empty. A build with SSE2 on a processor with AVX2 lists AVX2, SSE2 and
// portable, so the array needs room for three.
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
    // Refers to an entry of a static list, so the reference stays valid and the choice is made
    // once.
    static const RasterIndexKernels& best = *rasterIndexKernelSets().sets[0];
    return best;
}

RasterIndexKeys rasterIndexKeysOf(RasterPalette& palette, int32_t format, const void* entries, uint32_t key)
{
    // The palette remembers one pair of format and key, so alternating between two keys searches
    // again each time. A hit does not look at entries: they must belong to this palette, and a
    // change of its colours has to invalidate the remembered pair.
    if (palette.keysFormat != format || palette.keysKey != key) {
        const RasterIndexKernels& kernels = rasterIndexKernels();
        // Formats other than RGB565 are read as 32-bit entries, matching what mapPalette passes
        // in.
        palette.keys = format == kRasterRgb565 ? kernels.keys16(static_cast<const uint16_t*>(entries), key)
                                               : kernels.keys32(static_cast<const uint32_t*>(entries), key);
        palette.keysFormat = format;
        palette.keysKey = key;
    }
    return palette.keys;
}
