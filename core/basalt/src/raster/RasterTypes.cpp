/*
 * Holds the pixel format table and the pure helpers for colours and rectangles. Byte sizes are
 * read through rasterPixelFormat, so an unknown id yields 0 rather than an index past the table.
 */
#include "basalt/src/raster/RasterTypes.h"

#include <algorithm>

namespace {

constexpr RasterPixelFormat kFormats[9] = {
    {0, 0, 0, 0},  // none
    {1, 2, 0, 0},  // RGB565
    {2, 4, 1, 24},  // ARGB
    {3, 1, 1, 0},  // 8-bit coverage
    {4, 3, 0, 0},  // 24-bit BGR
    {5, 1, 0, 0},  // 8-bit indexed
    {6, 0, 0, 0},  // planar YUV
    {7, 2, 0, 0},  // byte-swapped RGB565
    {8, 4, 1, 0},  // RGBA
};

}  // namespace

const RasterPixelFormat& rasterPixelFormat(int32_t id)
{
    return (id >= 0 && id <= 8) ? kFormats[id] : kFormats[0];
}

int32_t rasterBytesPerPixel(int32_t id)
{
    return rasterPixelFormat(id).bytesPerPixel;
}

uint32_t rasterConvertColor(int32_t format, uint32_t c)
{
    // Keeps the top 5, 6 and 5 bits of red, green and blue and drops alpha: 0xFFFF8000 gives 31,
    // 32 and 0, packed as 0xFC00.
    if (format == kRasterRgb565)
        return (((c >> 19) & 0x1F) << 11) | (((c >> 10) & 0x3F) << 5) | ((c >> 3) & 0x1F);
    if (format == kRasterArgb8888)
        return c;
    return 0;
}

RasterRect rasterIntersectRect(const RasterRect& a, const RasterRect& b)
{
    // 64-bit so that rectangles reaching past the 32-bit range clip instead of wrapping.
    int64_t x = a.x, y = a.y, w = a.width, h = a.height;
    // Moving the left edge in must shorten the width equally: x -10, width 30 against 0..15 gives
    // x 0, width 20, which the next test cuts to 15.
    if (a.x < b.x) {
        x = b.x;
        w = int64_t {a.width} - (int64_t {b.x} - a.x);
    }
    if (x + w > int64_t {b.x} + b.width)
        w = int64_t {b.x} + b.width - x;
    if (a.y < b.y) {
        y = b.y;
        h = int64_t {a.height} - (int64_t {b.y} - a.y);
    }
    if (y + h > int64_t {b.y} + b.height)
        h = int64_t {b.y} + b.height - y;
    if (w <= 0 || h <= 0)
        w = h = 0;
    return {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX)),
        static_cast<int32_t>(std::min<int64_t>(h, INT32_MAX))};
}

bool rectEquals(const RasterRect& a, const RasterRect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
