#pragma once
// Plain records shared by every user of the raster core: rectangles, points,
// pixel formats, the buffer description and colour conversion.

#include <cstdint>

struct RasterPalette;

// Pixel format ids carried by every buffer.
enum : int32_t {
    kRasterFormatNone = 0,  // no pixels (an unset buffer)
    kRasterRgb565 = 1,  // 16-bit: red 11-15, green 5-10, blue 0-4
    kRasterArgb8888 = 2,  // 32-bit: alpha 24-31, red 16-23, green 8-15, blue 0-7
    kRasterAlpha8 = 3,  // 8-bit coverage only
    kRasterBgr888 = 4,  // 24-bit, bytes blue, green, red
    kRasterIndex8 = 5,  // 8-bit index into the buffer's palette
    kRasterYuv420 = 6,  // planar 4:2:0; pixels point at a RasterYuvPlanes
    kRasterRgb565Swapped = 7,  // RGB565 with its two bytes exchanged
    kRasterRgba8888 = 8,  // 32-bit: red 24-31, green 16-23, blue 8-15, alpha 0-7
    kRasterRgb555 = 9,  // 16-bit, bit 15 clear; only written by conversion from RGB565
};

// Transform codes of the blits; the box is the destination area of a w x h source.
enum : int32_t {
    kRasterTransformNone = 0,
    kRasterRotate180 = 1,
    kRasterRotate90Cw = 2,  // source top row becomes the box's right column (box h x w)
    kRasterRotate90Ccw = 3,  // source top row becomes the box's left column (box h x w)
    kRasterMirror = 4,  // left to right
    kRasterFlip = 5,  // top to bottom
    kRasterRotateFree = 6,  // by the request's angle about (x, y)
};

struct RasterRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
};

struct RasterPoint {
    int32_t x = 0;
    int32_t y = 0;
};

struct RasterPixelFormat {
    int32_t id;
    int32_t bytesPerPixel;
    int32_t hasAlpha;
    int32_t alphaBitPosition;  // lowest bit of the alpha channel in the pixel word
};

// The format table row of id, or the all-zero row for ids outside 0..8.
const RasterPixelFormat& rasterPixelFormat(int32_t id);
// Bytes per pixel of id; 0 for formats 0, 6, 9 and unknown ids.
int32_t rasterBytesPerPixel(int32_t id);

// The pixels of a format-6 buffer: three planes, chroma at half size each way.
struct RasterYuvPlanes {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int32_t yPitch = 0;
    int32_t uvPitch = 0;
};

// Description of one pixel buffer, copied by value. Pixel (x, y) lies at
// byte offset y * pitch + x * bytes-per-pixel from pixels.
struct RasterBuffer {
    int32_t format = kRasterFormatNone;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    void* pixels = nullptr;  // for format 6 a RasterYuvPlanes*
    RasterPalette* palette = nullptr;  // format 5 only
    uint8_t valid = 0;  // 1 when the buffer may be drawn into or read

    // True when drawing into or reading from this buffer is allowed.
    bool isDrawable() const { return valid != 0 && format != kRasterFormatNone && pixels != nullptr; }
};

// Pixel value of colour 0xAARRGGBB in format: RGB565 for 1, unchanged for 2, 0 otherwise.
uint32_t rasterConvertColor(int32_t format, uint32_t color);

// a clipped to b; width and height become 0 (x, y kept) when nothing is left.
RasterRect rasterIntersectRect(const RasterRect& a, const RasterRect& b);

bool rectEquals(const RasterRect& a, const RasterRect& b);
