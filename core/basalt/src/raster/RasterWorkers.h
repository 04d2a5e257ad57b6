#pragma once
// The blit workers behind rasterBlitDispatch; internal to the raster core.

#include "basalt/src/raster/RasterBlit.h"

#include <cstddef>
#include <cstdint>

// One resolved blit: h source rows of w pixels; the destination moves by stepX
// per pixel and stepY per row.
struct RasterBlitJob {
    int32_t w = 0;
    int32_t h = 0;
    uint8_t* d = nullptr;
    ptrdiff_t stepX = 0;
    ptrdiff_t stepY = 0;
    const uint8_t* s = nullptr;
    ptrdiff_t sPitch = 0;
    int32_t sFormat = 0;
    int32_t dFormat = 0;
    int32_t transform = 0;
    uint32_t key = 0;            // converted for the source's format
    bool hasKey = false;         // the request named a key
    const uint32_t* pal32 = nullptr;   // 256 entries, for format-5 sources
    const uint16_t* pal16 = nullptr;
    const uint8_t* m = nullptr;  // mask start (mode 1)
    ptrdiff_t mPitch = 0;
    int32_t mBpp = 0;
    int32_t mFormat = 0;
    uint32_t alpha = 255;
    uint32_t color = 0;
    int32_t channel = 0;
};

void rasterConvertPixels(const RasterBlitJob& job);
void rasterKeyPixels(const RasterBlitJob& job);
void rasterAlphaPixels(const RasterBlitJob& job);
void rasterTintPixels(const RasterBlitJob& job);
void rasterMaskPixels(const RasterBlitJob& job);
