#include "basalt/src/razterizer/microedition/lcdui/ImageCodec.h"

#include <cstring>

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
