#pragma once
// Pieces shared by the PNG, JPEG and GIF readers: recognising data by its
// first bytes, the RGB565 packing every decoder uses, and the process-wide
// decode limits.

#include <cstddef>
#include <cstdint>

namespace codec {

enum class ImageKind { Unknown, Png, Gif, JpegJfif };

// Kind of the data by its signature. JPEG data is recognised only with a JFIF
// header right after the start-of-image code.
ImageKind detectImageKind(const uint8_t* data, size_t size);

// True when data starts with "GIF87a" or "GIF89a".
bool hasGifSignature(const uint8_t* data, size_t size);

inline uint16_t packRgb565(uint32_t r, uint32_t g, uint32_t b)
{
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

inline uint16_t packRgb565(uint32_t rgb)
{
    return packRgb565((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// A row of 4-byte pixels, each read as one native 0x..RRGGBB word, packed
// to RGB565. The buffers must not overlap.
void packXrgbRow(const uint8_t* src, uint16_t* dst, int width);

// A row of 3-byte pixels in the order R, G, B packed to RGB565. The buffers
// must not overlap.
void packRgbRow(const uint8_t* src, uint16_t* dst, int width);

constexpr uint32_t kColourKey = 0xFF00FF;
constexpr uint16_t kColourKey565 = 0xF81F;

struct DecodeSettings {
    // Largest width x height a decoder accepts. The default keeps every row
    // offset and pitch of a 32-bit image inside a signed 32-bit value.
    size_t maxPixels = size_t(1) << 28;
    // Skip CRC and Adler checks, so mutated fuzz inputs reach the pixel code.
    bool ignoreChecksums = false;
};

// The process's decode settings (read by every decoder at its start).
DecodeSettings& decodeSettings();

// True when a width x height image is within the settings' pixel limit.
bool sizeAllowed(long width, long height);

}  // namespace codec
