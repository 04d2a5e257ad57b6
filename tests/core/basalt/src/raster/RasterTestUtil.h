/*
 * Gives raster tests direct access to pixels, past the drawing code they check. Reading and
 * writing share one address calculation, and the filling and picture helpers are loops over them.
 * Values are raw pixels in the surface's own format, not ARGB colours.
 */
#pragma once
// Small helpers for reading and writing single pixels in raster tests.

#include "basalt/src/raster/Raster.h"

#include <cstring>
#include <string>

namespace rastertest {

// Nothing is checked here: x and y have to lie inside a buffer that has pixels. The offset is
// widened first so that row times pitch cannot overflow an int.
inline uint8_t* at(const RasterBuffer& b, int x, int y)
{
    return static_cast<uint8_t*>(b.pixels) + static_cast<ptrdiff_t>(y) * b.pitch
        + static_cast<ptrdiff_t>(x) * rasterBytesPerPixel(b.format);
}

inline uint32_t get(const RasterSurface& s, int x, int y)
{
    const uint8_t* p = at(s.buffer, x, y);
    switch (rasterBytesPerPixel(s.buffer.format)) {
    case 1: return *p;
    case 2: {
        uint16_t v;
        // Copying bytes works at odd addresses too, where a uint16_t access would be undefined.
        std::memcpy(&v, p, 2);
        return v;
    }
    case 3: return p[0] | (p[1] << 8) | (p[2] << 16);
    case 4: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    default: return 0;
    }
}

inline void set(RasterSurface& s, int x, int y, uint32_t v)
{
    uint8_t* p = at(s.buffer, x, y);
    switch (rasterBytesPerPixel(s.buffer.format)) {
    case 1: *p = static_cast<uint8_t>(v); break;
    case 2: {
        uint16_t w = static_cast<uint16_t>(v);
        std::memcpy(p, &w, 2);
        break;
    }
    case 3:
        p[0] = v & 0xFF;
        p[1] = (v >> 8) & 0xFF;
        p[2] = (v >> 16) & 0xFF;
        break;
    case 4: std::memcpy(p, &v, 4); break;
    default: break;
    }
}

inline void fillAll(RasterSurface& s, uint32_t v)
{
    for (int y = 0; y < s.buffer.height; ++y)
        for (int x = 0; x < s.buffer.width; ++x)
            set(s, x, y, v);
}

// The surface drawn as rows of characters: '#' where the pixel equals ink, '.' elsewhere.
inline std::string picture(const RasterSurface& s, uint32_t ink)
{
    std::string out;
    for (int y = 0; y < s.buffer.height; ++y) {
        for (int x = 0; x < s.buffer.width; ++x)
            out += get(s, x, y) == ink ? '#' : '.';
        out += '\n';
    }
    return out;
}

}  // namespace rastertest
