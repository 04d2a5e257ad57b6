#include "basalt/src/razterizer/microedition/lcdui/ImageCodec.h"

#include <cstring>

// The row packing runs once per decoded row: with AVX2 it does eight pixels
// in one register where the baseline needs two and a chain of unpacks. Not under
// ThreadSanitizer: the load-time picker would run before the sanitizer is up.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define CODEC_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define CODEC_VECTOR_CLONES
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

CODEC_VECTOR_CLONES void packXrgbRow(const uint8_t* __restrict src, uint16_t* __restrict dst, int width)
{
    // Eight pixels at a time in vector registers where the compiler has them.
    using Words = uint32_t __attribute__((vector_size(32)));
    using Halves = uint16_t __attribute__((vector_size(16)));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        Words p;
        std::memcpy(&p, src + 4 * x, sizeof p);
        const Words v = ((p >> 8) & 0xF800) | ((p >> 5) & 0x7E0) | ((p >> 3) & 0x1F);
        const Halves h = __builtin_convertvector(v, Halves);
        std::memcpy(dst + x, &h, sizeof h);
    }
    for (; x < width; ++x) {
        uint32_t p;
        std::memcpy(&p, src + 4 * x, 4);
        dst[x] = static_cast<uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x7E0) | ((p >> 3) & 0x1F));
    }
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

} // namespace codec
