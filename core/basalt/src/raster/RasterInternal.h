#pragma once
// Helpers shared by the raster core's own sources; not for its users.

#include "basalt/src/raster/RasterTypes.h"

#include <cstdint>

// Hot pixel loops are also built for AVX2, picked at load time where the CPU has it;
// the arithmetic is integer, so every variant gives the same pixels. A build with
// RASTER_PORTABLE (CMake option BASALT_RASTER_PORTABLE) keeps to the portable loops,
// so that the pinned hashes can be checked on them too. Under ThreadSanitizer the
// load-time picker would run instrumented before the sanitizer is up, so those
// builds keep to the portable loops as well.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(RASTER_PORTABLE)                       \
    && !defined(__SANITIZE_THREAD__)
#define RASTER_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define RASTER_VECTOR_CLONES
#endif

// Bytes per pixel as the blits address a buffer: RGB555 frame buffers step two bytes.
inline int32_t rasterBlitBytesPerPixel(int32_t format)
{
    return format == kRasterRgb555 ? 2 : rasterBytesPerPixel(format);
}

// True when the buffer may be read or written: valid, of a known pixel size,
// with pixels, and with pixel address and pitch aligned to the pixel size.
// Rows may overlap (callers describe arrays with short row steps).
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
inline uint32_t red8(uint32_t p)
{
    return (p >> 8) & 0xF8;
}
inline uint32_t green8(uint32_t p)
{
    return (p >> 3) & 0xFC;
}
inline uint32_t blue8(uint32_t p)
{
    return (p & 0x1F) << 3;
}

// Destination RGB565 pixel u blended with source terms r, g, b at weight a (0..255).
// Every product and sum fits 16 bits, so the arithmetic is kept in 16-bit lanes,
// which the vectoriser maps onto 16-bit SIMD multiplies.
inline uint16_t rasterBlend565(uint32_t u, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    const uint16_t wa = static_cast<uint16_t>(a);
    const uint16_t wb = static_cast<uint16_t>(255 - a);
    const uint16_t d = static_cast<uint16_t>(u);
    const uint16_t red = static_cast<uint16_t>(
        static_cast<uint16_t>(wb * ((d >> 8) & 0xF8)) + static_cast<uint16_t>(wa * static_cast<uint16_t>(r)));
    const uint16_t green = static_cast<uint16_t>(
        static_cast<uint16_t>(wb * ((d >> 3) & 0xFC)) + static_cast<uint16_t>(wa * static_cast<uint16_t>(g)));
    const uint16_t blue = static_cast<uint16_t>(
        static_cast<uint16_t>(wb * ((d << 3) & 0xF8)) + static_cast<uint16_t>(wa * static_cast<uint16_t>(b)));
    return static_cast<uint16_t>((red & 0xF800) | ((green >> 5) & 0x7E0) | (blue >> 11));
}

inline uint16_t rasterArgbTo565(uint32_t p)
{
    return static_cast<uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x7E0) | ((p >> 3) & 0x1F));
}

inline uint32_t raster565ToArgb(uint32_t p)
{
    return 0xFF000000u | ((p >> 11) << 19) | (((p >> 5) & 0x3F) << 10) | ((p & 0x1F) << 3);
}
