#pragma once
// Helpers shared by the raster core's own sources; not for its users.

#include "basalt/src/raster/RasterTypes.h"

#include <cstdint>

// Bytes per pixel as the blits address a buffer: RGB555 frame buffers step two bytes.
inline int32_t rasterBlitBytesPerPixel(int32_t format)
{
    return format == kRasterRgb555 ? 2 : rasterBytesPerPixel(format);
}

// True when the buffer may be read or written: valid, of a known pixel size,
// with pixels, and with pixel address and pitch aligned to the pixel size.
inline bool rasterBufferUsable(const RasterBuffer& b)
{
    if (!b.isDrawable() || b.width < 0 || b.height < 0)
        return false;
    const int32_t bpp = rasterBlitBytesPerPixel(b.format);
    if (bpp == 0)
        return false;
    if (bpp == 2 || bpp == 4) {
        const uintptr_t mask = static_cast<uintptr_t>(bpp - 1);
        if ((reinterpret_cast<uintptr_t>(b.pixels) & mask) != 0 || (static_cast<uintptr_t>(b.pitch) & mask) != 0)
            return false;
    }
    return true;
}

// Colour terms of an RGB565 pixel, widened to 8 bits with zero low bits.
inline uint32_t red8(uint32_t p) { return (p >> 8) & 0xF8; }
inline uint32_t green8(uint32_t p) { return (p >> 3) & 0xFC; }
inline uint32_t blue8(uint32_t p) { return (p & 0x1F) << 3; }

// Destination RGB565 pixel u blended with source terms r, g, b at weight a (0..255).
inline uint16_t rasterBlend565(uint32_t u, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    const uint32_t ia = 255 - a;
    const uint32_t red = (ia * red8(u) + a * r) & 0xF800;
    const uint32_t green = ((ia * green8(u) + a * g) >> 5) & 0x7E0;
    const uint32_t blue = ((ia * blue8(u) + a * b) >> 11) & 0x1F;
    return static_cast<uint16_t>(red | green | blue);
}

inline uint16_t rasterArgbTo565(uint32_t p)
{
    return static_cast<uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x7E0) | ((p >> 3) & 0x1F));
}

inline uint32_t raster565ToArgb(uint32_t p)
{
    return 0xFF000000u | ((p >> 11) << 19) | (((p >> 5) & 0x3F) << 10) | ((p & 0x1F) << 3);
}
