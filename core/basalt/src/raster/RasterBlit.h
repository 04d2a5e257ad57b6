#pragma once
// Copying pixels from one surface into another: plain with format conversion,
// colour-keyed, constant alpha, tinted through a coverage channel, weighted by a
// mask's alpha, transformed (see the transform codes) or rotated freely.

#include "basalt/src/raster/RasterPalette.h"
#include "basalt/src/raster/RasterSurface.h"

#include <cstdint>
#include <memory>

// Blit modes of a request.
enum : int32_t {
    kRasterModeCopy = 0,
    kRasterModeMask = 1,
    kRasterModeKey = 2,
    kRasterModeTint = 3,
    kRasterModeAlpha = 4,
};

// The key value meaning "no colour key".
inline constexpr uint32_t kRasterNoKey = 0xFFFFFFFFu;
// The system's colour key, 0xFF00FF (RGB565 0xF81F).
inline constexpr uint32_t kRasterColorKey = 0xFF00FFu;

// One blit, built on the stack by the entry points below.
struct RasterBlitRequest {
    int32_t mode = kRasterModeCopy;
    RasterBuffer* destination = nullptr;
    int32_t x = 0;  // destination position of the drawn box
    int32_t y = 0;
    const RasterBuffer* source = nullptr;
    const RasterBuffer* mask = nullptr;  // mode 1; may be the source itself
    uint8_t useClip = 0;
    RasterRect clip;  // used when useClip is set
    uint32_t key = kRasterNoKey;  // 0xAARRGGBB
    int32_t transform = kRasterTransformNone;
    int32_t channel = 0;  // mode 3: 0 red, 1 green, 2 blue, 3 alpha
    uint32_t color = 0;  // mode 3: 0x00RRGGBB
    uint8_t alpha = 255;  // modes 1 and 4
    RasterPalette* palette = nullptr;  // replaces a format-5 source's own palette
    int32_t stepX = 0;  // destination byte steps, set by the dispatcher
    int32_t stepY = 0;
    float angle = 0.0f;  // transform 6, radians counter-clockwise
};

// Clips, plans where the (transformed) source lands, then runs the kernel that
// the fast-path table holds for the mode and the formats (RasterWorkers.h).
// Format pairs without a worker, empty clips and unusable buffers draw nothing.
// Source and destination may share pixels; the result is as if the source was
// read completely before anything was written.
void rasterBlitDispatch(RasterBlitRequest& request);

// The entry points clip to the destination surface's clip and do nothing when
// either surface is null.

// Plain copy, converting formats (palette replaces a format-5 source's own).
void rasterBlit(RasterSurface* destination, int32_t x, int32_t y, const RasterSurface* source,
    RasterPalette* palette = nullptr, int32_t transform = kRasterTransformNone);
// Copy skipping source pixels equal to key; an angle above 0.0001 rotates the source
// about its centre, which lands on (x, y).
void rasterBlitKeyed(RasterSurface* destination, int32_t x, int32_t y, const RasterSurface* source, uint32_t key,
    RasterPalette* palette = nullptr, int32_t transform = kRasterTransformNone, float angle = 0.0f);
// Source weighted by mask (the source itself when null): an alpha mask gives its
// alpha, an RGB565 mask its green channel.
void rasterBlitMasked(RasterSurface* destination, int32_t x, int32_t y, const RasterSurface* source,
    const RasterSurface* mask, uint32_t key, int32_t transform = kRasterTransformNone);
// colour (0x00RRGGBB) painted with the chosen channel of each source pixel as coverage.
void rasterBlitTinted(RasterSurface* destination, int32_t x, int32_t y, const RasterSurface* source, uint32_t color,
    int32_t channel, int32_t transform = kRasterTransformNone);
// Source at constant weight alpha (0..255); ARGB sources are further weighted by their own alpha.
void rasterBlitAlpha(RasterSurface* destination, int32_t x, int32_t y, const RasterSurface* source, int32_t alpha,
    RasterPalette* palette = nullptr, uint32_t key = kRasterNoKey, int32_t transform = kRasterTransformNone);

// A new surface of the same format and size holding a copy of the pixels;
// null when it cannot be made.
std::unique_ptr<RasterSurface> rasterCopy(const RasterSurface* surface, RasterAllocator* allocator = nullptr);
// A new surface holding the transformed pixels: same size for codes 1, 4 and 5,
// width and height exchanged for 2 and 3, 0 x 0 for any other code. Null when the
// surface has no format or the copy cannot be made.
std::unique_ptr<RasterSurface> rasterCopyTransformed(
    const RasterSurface* surface, int32_t transform, RasterAllocator* allocator = nullptr);
// The same, replacing the surface's own pixels; false (surface unchanged) when it owns
// no pixels or new ones cannot be had. The clip is left as it was.
bool rasterTransformInPlace(RasterSurface* surface, int32_t transform, RasterAllocator* allocator = nullptr);

// 65,536 products: entry a * 256 + b = a * b, built on first use.
const uint16_t* rasterBlendTable();
