#pragma once
// A window pixel (0xRRGGBB) reduced to the device's 16 bits, exact whatever
// widening the display used, and the RGB565 to RGB555 conversion of the
// engine's blit.
#include <cstdint>

namespace testsupport {

inline uint32_t asRgb565(uint32_t xrgb)
{
    return ((xrgb >> 19 & 31) << 11) | ((xrgb >> 10 & 63) << 5) | (xrgb >> 3 & 31);
}

inline uint32_t asRgb555(uint32_t xrgb)
{
    return ((xrgb >> 19 & 31) << 10) | ((xrgb >> 11 & 31) << 5) | (xrgb >> 3 & 31);
}

// Green loses its lowest bit.
inline uint32_t to555(uint16_t p)
{
    return ((p >> 11) << 10) | (((p >> 6) & 31) << 5) | (p & 31);
}

}  // namespace testsupport
