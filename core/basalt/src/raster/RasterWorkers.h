#pragma once
// The blit kernels behind rasterBlitDispatch and the table that picks one for an
// operation and its formats; internal to the raster core (and its benchmark).

#include "basalt/src/raster/RasterBlit.h"

#include <cstddef>
#include <cstdint>
#include <span>

// One planned blit: h source rows of w pixels; the destination moves by stepX
// per pixel and stepY per row.
struct RasterBlitJob {
    int32_t w = 0;
    int32_t h = 0;
    uint8_t* d = nullptr;
    ptrdiff_t stepX = 0;
    ptrdiff_t stepY = 0;
    const uint8_t* s = nullptr;
    ptrdiff_t sPitch = 0;
    int32_t transform = 0;
    uint32_t key = 0;  // converted for the source's format
    bool hasKey = false;  // the request named a key
    const uint32_t* pal32 = nullptr;  // format-5 sources: the palette of a 32-bit destination, 256 entries
    const uint16_t* pal16 = nullptr;  // the same for an RGB565 destination
    RasterIndexKeys indexKeys;  // format-5 sources of a keyed blit: the indices whose entry is the key
    const uint8_t* m = nullptr;  // mask start (mask operation)
    ptrdiff_t mPitch = 0;
    uint32_t alpha = 255;
    uint32_t color = 0;
    int32_t channel = 0;
};

using RasterBlitKernel = void (*)(const RasterBlitJob& job);

// One fast path: the kernel that runs an operation (a blit mode) from a source
// format into a destination format, through a mask format for the mask
// operation (kRasterFormatNone for the others).
struct RasterBlitPath {
    int32_t operation;
    int32_t source;
    int32_t destination;
    int32_t mask;
    RasterBlitKernel run;
};

// Every fast path, in table order.
std::span<const RasterBlitPath> rasterBlitPaths();

// The path for the operation and formats, or null when that combination draws nothing.
const RasterBlitPath* rasterFindBlitPath(int32_t operation, int32_t source, int32_t destination, int32_t mask);
