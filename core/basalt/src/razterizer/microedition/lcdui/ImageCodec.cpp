#include "basalt/src/razterizer/microedition/lcdui/ImageCodec.h"

#include <cstring>

// The row packings run once per decoded row and are most of what a decode
// adds to the library's own work: where the processor has AVX2 they take
// sixteen (four-byte pixels) or eight (three-byte pixels) at a time with
// byte shuffles and 32-to-16-bit packs, chosen at the first call.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define CODEC_AVX2_PACKING 1
#endif

namespace codec {

bool hasGifSignature(const uint8_t* data, size_t size)
{
    return size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0);
}

ImageKind detectImageKind(const uint8_t* data, size_t size)
{
    static const uint8_t png[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (data == nullptr) {
        return ImageKind::Unknown;
    }
    if (size >= 8 && std::memcmp(data, png, 8) == 0) {
        return ImageKind::Png;
    }
    if (hasGifSignature(data, size)) {
        return ImageKind::Gif;
    }
    // Start of image, APP0, two length bytes (any value), "JFIF" and a zero.
    static const uint8_t jfif[11] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 'J', 'F', 'I', 'F', 0};
    if (size >= 11) {
        bool match = true;
        for (int i = 0; i < 11 && match; ++i) {
            match = i == 4 || i == 5 || data[i] == jfif[i];
        }
        if (match) {
            return ImageKind::JpegJfif;
        }
    }
    return ImageKind::Unknown;
}

namespace {

uint16_t packXrgb(uint32_t p)
{
    return static_cast<uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x7E0) | ((p >> 3) & 0x1F));
}

void packXrgbPortable(const uint8_t* __restrict src, uint16_t* __restrict dst, int from, int width)
{
    for (int x = from; x < width; ++x) {
        uint32_t p;
        std::memcpy(&p, src + 4 * x, 4);
        dst[x] = packXrgb(p);
    }
}

void packRgbPortable(const uint8_t* __restrict src, uint16_t* __restrict dst, int from, int width)
{
    for (int x = from; x < width; ++x) {
        const uint8_t* p = src + 3 * x;
        dst[x] = packRgb565(p[0], p[1], p[2]);
    }
}

#ifdef CODEC_AVX2_PACKING
// Eight 0x..RRGGBB words to RGB565, in 32-bit lanes: one multiply-add puts
// red 11 bits above blue, green joins 6 above it, and one shift ends all three.
__attribute__((target("avx2"))) __m256i packLanes(__m256i w)
{
    const __m256i redBlue = _mm256_and_si256(w, _mm256_set1_epi32(0x00F800F8));
    const __m256i green = _mm256_and_si256(w, _mm256_set1_epi32(0x0000FC00));
    const __m256i joined
        = _mm256_or_si256(_mm256_madd_epi16(redBlue, _mm256_set1_epi32(0x08000001)), _mm256_srli_epi32(green, 2));
    return _mm256_srli_epi32(joined, 3);
}

// Returns the pixels done; the caller packs the rest.
__attribute__((target("avx2"))) int packXrgbAvx2(const uint8_t* src, uint16_t* dst, int width)
{
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m256i a = packLanes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x)));
        const __m256i b = packLanes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * x + 32)));
        // The pack works within 128-bit halves; the permute puts them in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), packed);
    }
    return x;
}

__attribute__((target("avx2"))) int packRgbAvx2(const uint8_t* src, uint16_t* dst, int width)
{
    // Pixels 0-3 from the bytes at 0, pixels 4-7 from the bytes at 8 (they
    // start at its fifth byte): two loads inside the 24 bytes of eight pixels.
    const __m128i low = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i high = _mm_setr_epi8(6, 5, 4, -1, 9, 8, 7, -1, 12, 11, 10, -1, 15, 14, 13, -1);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const uint8_t* p = src + 3 * x;
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), low);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), high);
        const __m256i v = packLanes(_mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
            _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
    }
    return x;
}

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

void packXrgbRow(const uint8_t* __restrict src, uint16_t* __restrict dst, int width)
{
    int done = 0;
#ifdef CODEC_AVX2_PACKING
    if (hasAvx2()) {
        done = packXrgbAvx2(src, dst, width);
    }
#endif
    packXrgbPortable(src, dst, done, width);
}

void packRgbRow(const uint8_t* __restrict src, uint16_t* __restrict dst, int width)
{
    int done = 0;
#ifdef CODEC_AVX2_PACKING
    if (hasAvx2()) {
        done = packRgbAvx2(src, dst, width);
    }
#endif
    packRgbPortable(src, dst, done, width);
}

DecodeSettings& decodeSettings()
{
    static DecodeSettings settings;
    return settings;
}

bool sizeAllowed(long width, long height)
{
    if (width < 1 || height < 1) {
        return false;
    }
    const size_t limit = decodeSettings().maxPixels;
    return static_cast<size_t>(width) <= limit / static_cast<size_t>(height);
}

}  // namespace codec
