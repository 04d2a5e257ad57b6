#pragma once
// The loops of the indexed kernels (RasterIndexed.h), written once and
// compiled by each file that makes a set of them for its own instruction set:
// RasterIndexed.cpp for the portable and SSE2 sets, RasterIndexedAvx2.cpp
// (built for AVX2) for the AVX2 set, whose 128-bit loops are then encoded for
// AVX and so never pay for switching between the two encodings. Everything
// here has internal linkage, so that the copies built for different
// instruction sets do not meet at link time.

#include "basalt/src/raster/RasterIndexed.h"
#include "basalt/src/raster/RasterPalette.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__) && !defined(RASTER_PORTABLE)
#define RASTER_INDEX_SSE2 1
#include <emmintrin.h>
#endif

namespace {

// ---- Drivers shared by every set

// row(s, d, w, palette) over every row of r.
template <typename D, typename Row>
void eachRow(const RasterIndexRows<D>& r, Row row)
{
    const uint8_t* s = r.s;
    auto* d = reinterpret_cast<uint8_t*>(r.d);
    for (int32_t y = 0; y < r.h; ++y, s += r.sPitch, d += r.dPitch)
        row(s, reinterpret_cast<D*>(d), r.w, r.palette);
}

// row(s, d, w, palette, keys) over every row of r, with the keys made once:
// Keys<1> for one keyed index, else Keys<4> for up to four.
template <template <int> class Keys, typename D, typename Row>
void keyedRows(const RasterIndexRows<D>& r, Row row)
{
    auto run = [&](const auto& keys) {
        eachRow(r, [&](const uint8_t* s, D* d, int32_t w, const D* pal) { row(s, d, w, pal, keys); });
    };
    if (r.keys.count == 1)
        run(Keys<1>(r.keys));
    else
        run(Keys<kRasterMostIndexKeys>(r.keys));
}

// group(i) for i = 0, N, 2N, ... while N columns are left, then one(i) for
// each column after: fewer lookups than a last group laid over the one before.
template <int32_t N, typename Group, typename One>
inline void groupsOf(int32_t w, Group group, One one)
{
    int32_t i = 0;
    for (; i + N <= w; i += N)
        group(i);
    for (; i < w; ++i)
        one(i);
}

// The keyed rows' spans: wide(i) for groups of 16 columns, then half(i) for
// one of 8 where 8 are left, then one(i) for each column after.
template <typename Wide, typename Half, typename One>
inline void keyedSpans(int32_t w, Wide wide, Half half, One one)
{
    int32_t i = 0;
    for (; i + 16 <= w; i += 16)
        wide(i);
    if (i + 8 <= w) {
        half(i);
        i += 8;
    }
    for (; i < w; ++i)
        one(i);
}

// Adds index base + each set bit of bits to k.
inline void collect(RasterIndexKeys& k, uint64_t bits, int32_t base)
{
    for (; bits != 0; bits &= bits - 1) {
        if (k.count < kRasterMostIndexKeys)
            k.index[k.count] = static_cast<uint8_t>(base + std::countr_zero(bits));
        ++k.count;
    }
}

// The places past count repeat the first index.
inline RasterIndexKeys finish(RasterIndexKeys k)
{
    for (int32_t i = k.count; i < kRasterMostIndexKeys; ++i)
        k.index[i] = k.index[0];
    return k;
}

// ---- Portable loops: eight indices read as one 64-bit word, their pixels
// written as 64-bit words.

constexpr bool kLittle = std::endian::native == std::endian::little;

inline uint64_t load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Index i (0 first in memory) of the eight in x.
inline uint32_t indexAt(uint64_t x, int i)
{
    return static_cast<uint32_t>(x >> (8 * (kLittle ? i : 7 - i))) & 0xFF;
}

// The pixels of the indices from, from + 1, ... of x that fill one 64-bit word, in memory order.
template <typename D>
inline uint64_t pixelWord(uint64_t x, int from, const D* pal)
{
    constexpr int per = 8 / sizeof(D);
    uint64_t v = 0;
    for (int j = 0; j < per; ++j)
        v |= uint64_t {pal[indexAt(x, from + j)]} << (8 * sizeof(D) * (kLittle ? j : per - 1 - j));
    return v;
}

template <typename D>
inline void putEight(D* d, uint64_t x, const D* pal)
{
    constexpr int per = 8 / sizeof(D);
    for (int from = 0; from < 8; from += per) {
        const uint64_t v = pixelWord(x, from, pal);
        std::memcpy(d + from, &v, 8);
    }
}

// Bit 7 of each byte set where that byte of x equals the byte repeated in keys;
// exact, with no carries between bytes.
inline uint64_t equalBytes(uint64_t x, uint64_t keys)
{
    constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    const uint64_t t = x ^ keys;
    return ~(((t & low7) + low7) | t | low7);
}
constexpr uint64_t kAllBytes = 0x8080808080808080ull;

template <int N>
struct PortableKeys {
    uint8_t index[N];
    uint64_t repeated[N];

    explicit PortableKeys(const RasterIndexKeys& k)
    {
        for (int n = 0; n < N; ++n) {
            index[n] = k.index[n];
            repeated[n] = 0x0101010101010101ull * k.index[n];
        }
    }
    bool isKey(uint8_t i) const
    {
        bool keyed = i == index[0];
        for (int n = 1; n < N; ++n)
            keyed |= i == index[n];
        return keyed;
    }
    // Column i of a keyed row.
    template <typename D>
    void put(const uint8_t* s, D* d, int32_t i, const D* pal) const
    {
        if (!isKey(s[i]))
            d[i] = pal[s[i]];
    }
    uint64_t keyedBytes(uint64_t x) const
    {
        uint64_t keyed = equalBytes(x, repeated[0]);
        for (int n = 1; n < N; ++n)
            keyed |= equalBytes(x, repeated[n]);
        return keyed;
    }
};

template <typename D>
void portableCopyRow(const uint8_t* s, D* d, int32_t w, const D* pal)
{
    groupsOf<8>(
        w, [&](int32_t i) { putEight(d + i, load64(s + i), pal); }, [&](int32_t i) { d[i] = pal[s[i]]; });
}

template <typename D, int N>
void portableKeyRow(const uint8_t* s, D* d, int32_t w, const D* pal, const PortableKeys<N>& keys)
{
    auto one = [&](int32_t i) { keys.put(s, d, i, pal); };
    groupsOf<8>(
        w,
        [&](int32_t i) {
            const uint64_t x = load64(s + i);
            const uint64_t keyed = keys.keyedBytes(x);
            if (keyed == 0) {
                putEight(d + i, x, pal);
            } else if (keyed != kAllBytes) {
                for (int32_t j = i; j < i + 8; ++j)
                    one(j);
            }
        },
        one);
}

template <typename D>
void portableCopy(const RasterIndexRows<D>& r)
{
    eachRow(r, portableCopyRow<D>);
}

template <typename D>
void portableKey(const RasterIndexRows<D>& r)
{
    keyedRows<PortableKeys>(r, [](const auto&... a) { portableKeyRow(a...); });
}

// Written for the vectoriser: one flag per entry, then the words that hold any.
template <typename D>
RasterIndexKeys portableKeys(const D* palette, uint32_t key)
{
    uint8_t equal[kRasterPaletteIndices];
    for (int32_t i = 0; i < kRasterPaletteIndices; ++i)
        equal[i] = palette[i] == key ? 1 : 0;
    RasterIndexKeys k;
    for (int32_t i = 0; i < kRasterPaletteIndices; i += 8) {
        if (load64(equal + i) == 0)
            continue;
        for (int32_t j = 0; j < 8; ++j)
            collect(k, equal[i + j], i + j);
    }
    return finish(k);
}

#if RASTER_INDEX_SSE2

// ---- SSE2: pixels gathered into vector lanes from indices read eight at a
// time; keyed groups compare their sixteen indices at once, are skipped when
// every one is keyed and merged with the destination when some are.

// Eight 16-bit pixels of the indices in x.
inline __m128i lookEight(uint64_t x, const uint16_t* pal)
{
    __m128i v = _mm_cvtsi32_si128(pal[x & 0xFF]);
    v = _mm_insert_epi16(v, pal[(x >> 8) & 0xFF], 1);
    v = _mm_insert_epi16(v, pal[(x >> 16) & 0xFF], 2);
    v = _mm_insert_epi16(v, pal[(x >> 24) & 0xFF], 3);
    v = _mm_insert_epi16(v, pal[(x >> 32) & 0xFF], 4);
    v = _mm_insert_epi16(v, pal[(x >> 40) & 0xFF], 5);
    v = _mm_insert_epi16(v, pal[(x >> 48) & 0xFF], 6);
    return _mm_insert_epi16(v, pal[x >> 56], 7);
}

inline __m128i pixelOf(const uint32_t* pal, uint32_t i)
{
    return _mm_cvtsi32_si128(static_cast<int>(pal[i]));
}

// Four 32-bit pixels of the indices at s.
inline __m128i lookFour(const uint8_t* s, const uint32_t* pal)
{
    uint32_t x;
    std::memcpy(&x, s, 4);
    const __m128i a = _mm_unpacklo_epi32(pixelOf(pal, x & 0xFF), pixelOf(pal, (x >> 8) & 0xFF));
    const __m128i b = _mm_unpacklo_epi32(pixelOf(pal, (x >> 16) & 0xFF), pixelOf(pal, x >> 24));
    return _mm_unpacklo_epi64(a, b);
}

inline __m128i load128(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// old where keep is set, else v.
inline __m128i merge(__m128i keep, __m128i v, __m128i old)
{
    return _mm_or_si128(_mm_andnot_si128(keep, v), _mm_and_si128(keep, old));
}

template <int N>
struct Sse2Keys {
    PortableKeys<N> tail;
    __m128i repeated[N];

    explicit Sse2Keys(const RasterIndexKeys& k) : tail(k)
    {
        for (int n = 0; n < N; ++n)
            repeated[n] = _mm_set1_epi8(static_cast<char>(k.index[n]));
    }
    // 0xFF in each byte of the sixteen indices at s that is keyed.
    __m128i keyed(const uint8_t* s) const { return keyedOf(load128(s)); }
    // The same for the eight indices at s, in the low eight bytes.
    __m128i keyedEight(const uint8_t* s) const { return keyedOf(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s))); }

private:
    __m128i keyedOf(__m128i v) const
    {
        __m128i keyed = _mm_cmpeq_epi8(v, repeated[0]);
        for (int n = 1; n < N; ++n)
            keyed = _mm_or_si128(keyed, _mm_cmpeq_epi8(v, repeated[n]));
        return keyed;
    }
};

inline void sse2CopyRow16(const uint8_t* s, uint16_t* d, int32_t w, const uint16_t* pal)
{
    groupsOf<8>(
        w, [&](int32_t i) { _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), lookEight(load64(s + i), pal)); },
        [&](int32_t i) { d[i] = pal[s[i]]; });
}

inline void sse2CopyRow32(const uint8_t* s, uint32_t* d, int32_t w, const uint32_t* pal)
{
    groupsOf<4>(
        w, [&](int32_t i) { _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), lookFour(s + i, pal)); },
        [&](int32_t i) { d[i] = pal[s[i]]; });
}

// The keyed rows (keyedSpans): groups whose indices are all keyed are passed
// over, the others drawn by wide(i, keyed, some) for sixteen indices and
// half(i, keyed, some) for eight, which merge with the destination where some
// are keyed (keyed: 0xFF in each keyed index's byte).
template <int N, typename D, typename Wide, typename Half>
inline void sse2KeyedSpans(
    const uint8_t* s, D* d, int32_t w, const D* pal, const Sse2Keys<N>& keys, Wide wide, Half half)
{
    keyedSpans(
        w,
        [&](int32_t i) {
            const __m128i keyed = keys.keyed(s + i);
            const int bits = _mm_movemask_epi8(keyed);
            if (bits != 0xFFFF)
                wide(i, keyed, bits != 0);
        },
        [&](int32_t i) {
            const __m128i keyed = keys.keyedEight(s + i);
            const int bits = _mm_movemask_epi8(keyed) & 0xFF;
            if (bits != 0xFF)
                half(i, keyed, bits != 0);
        },
        [&](int32_t i) { keys.tail.put(s, d, i, pal); });
}

template <int N>
void sse2KeyRow16(const uint8_t* s, uint16_t* d, int32_t w, const uint16_t* pal, const Sse2Keys<N>& keys)
{
    // Eight pixels from the indices at i, merged with the destination where keyed says.
    auto eight = [&](int32_t i, __m128i keyed, bool some) {
        auto* out = reinterpret_cast<__m128i*>(d + i);
        const __m128i v = lookEight(load64(s + i), pal);
        _mm_storeu_si128(out, some ? merge(keyed, v, load128(out)) : v);
    };
    auto wide = [&](int32_t i, __m128i keyed, bool some) {
        eight(i, _mm_unpacklo_epi8(keyed, keyed), some);
        eight(i + 8, _mm_unpackhi_epi8(keyed, keyed), some);
    };
    auto half = [&](int32_t i, __m128i keyed, bool some) { eight(i, _mm_unpacklo_epi8(keyed, keyed), some); };
    sse2KeyedSpans(s, d, w, pal, keys, wide, half);
}

template <int N>
void sse2KeyRow32(const uint8_t* s, uint32_t* d, int32_t w, const uint32_t* pal, const Sse2Keys<N>& keys)
{
    // Four pixels from the indices at i, merged with the destination where keyed says.
    auto four = [&](int32_t i, __m128i keyed, bool some) {
        auto* out = reinterpret_cast<__m128i*>(d + i);
        const __m128i v = lookFour(s + i, pal);
        _mm_storeu_si128(out, some ? merge(keyed, v, load128(out)) : v);
    };
    // Eight, keyed by the low eight bytes of keyed.
    auto eight = [&](int32_t i, __m128i keyed, bool some) {
        const __m128i wider = _mm_unpacklo_epi8(keyed, keyed);
        four(i, _mm_unpacklo_epi16(wider, wider), some);
        four(i + 4, _mm_unpackhi_epi16(wider, wider), some);
    };
    auto wide = [&](int32_t i, __m128i keyed, bool some) {
        eight(i, keyed, some);
        eight(i + 8, _mm_srli_si128(keyed, 8), some);
    };
    sse2KeyedSpans(s, d, w, pal, keys, wide, eight);
}

inline void sse2Copy16(const RasterIndexRows<uint16_t>& r)
{
    eachRow(r, sse2CopyRow16);
}

inline void sse2Copy32(const RasterIndexRows<uint32_t>& r)
{
    eachRow(r, sse2CopyRow32);
}

inline void sse2Key16(const RasterIndexRows<uint16_t>& r)
{
    keyedRows<Sse2Keys>(r, [](const auto&... a) { sse2KeyRow16(a...); });
}

inline void sse2Key32(const RasterIndexRows<uint32_t>& r)
{
    keyedRows<Sse2Keys>(r, [](const auto&... a) { sse2KeyRow32(a...); });
}

// Sixteen entries at a time compared and packed into one bit each.
inline RasterIndexKeys sse2Keys16(const uint16_t* palette, uint32_t key)
{
    const __m128i k = _mm_set1_epi16(static_cast<short>(key));
    RasterIndexKeys found;
    for (int32_t i = 0; i < kRasterPaletteIndices; i += 64) {
        uint64_t bits = 0;
        for (int32_t j = 0; j < 64; j += 16) {
            const __m128i a = _mm_cmpeq_epi16(load128(palette + i + j), k);
            const __m128i b = _mm_cmpeq_epi16(load128(palette + i + j + 8), k);
            bits |= uint64_t {static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a, b)))} << j;
        }
        collect(found, bits, i);
    }
    return finish(found);
}

inline RasterIndexKeys sse2Keys32(const uint32_t* palette, uint32_t key)
{
    const __m128i k = _mm_set1_epi32(static_cast<int>(key));
    auto equal = [k](const uint32_t* p) {
        return _mm_packs_epi32(_mm_cmpeq_epi32(load128(p), k), _mm_cmpeq_epi32(load128(p + 4), k));
    };
    RasterIndexKeys found;
    for (int32_t i = 0; i < kRasterPaletteIndices; i += 64) {
        uint64_t bits = 0;
        for (int32_t j = 0; j < 64; j += 16) {
            const __m128i packed = _mm_packs_epi16(equal(palette + i + j), equal(palette + i + j + 8));
            bits |= uint64_t {static_cast<uint32_t>(_mm_movemask_epi8(packed))} << j;
        }
        collect(found, bits, i);
    }
    return finish(found);
}

#endif

}  // namespace
