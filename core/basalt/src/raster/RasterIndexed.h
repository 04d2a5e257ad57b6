#pragma once
// Kernels that draw rows of 8-bit indices through a palette already in the
// destination's pixel format, reading several indices at a time: plain
// copies, and keyed copies that compare each index with the few indices
// whose colour is the key. Internal to the raster core (and its tests and
// benchmark).
//
// Every set gives the same pixels: the portable loops, SSE2 (every x86-64),
// AVX2 where the processor has it, NEON on ARM. A build with RASTER_PORTABLE
// keeps to the portable loops.

#include "basalt/src/raster/RasterPalette.h"

#include <cstddef>
#include <cstdint>

// h rows of w indices from s into packed destination pixels at d.
template <typename D>
struct RasterIndexRows {
    const uint8_t* s = nullptr;
    ptrdiff_t sPitch = 0;
    D* d = nullptr;
    ptrdiff_t dPitch = 0;  // in bytes
    int32_t w = 0;
    int32_t h = 0;
    const D* palette = nullptr;  // 256 entries
    RasterIndexKeys keys;  // for the keyed kernels: 1 to kRasterMostIndexKeys indices skipped
};

struct RasterIndexKernels {
    const char* name;
    void (*copy16)(const RasterIndexRows<uint16_t>& rows);
    void (*copy32)(const RasterIndexRows<uint32_t>& rows);
    void (*key16)(const RasterIndexRows<uint16_t>& rows);
    void (*key32)(const RasterIndexRows<uint32_t>& rows);
    // The indices of a 256-entry palette whose colour equals key.
    RasterIndexKeys (*keys16)(const uint16_t* palette, uint32_t key);
    RasterIndexKeys (*keys32)(const uint32_t* palette, uint32_t key);
};

// Every set this build can run on this processor, best first; the last is
// the portable one.
struct RasterIndexKernelSets {
    const RasterIndexKernels* sets[3];
    int32_t count;
};
const RasterIndexKernelSets& rasterIndexKernelSets();
// The set the blits use: the first.
const RasterIndexKernels& rasterIndexKernels();

// The indices whose entry in entries (palette's 256 colours in format, 1 or
// 2) equals key, as palette keeps them from one blit to the next.
RasterIndexKeys rasterIndexKeysOf(RasterPalette& palette, int32_t format, const void* entries, uint32_t key);
