#pragma once
// Colour table of indexed (format 5) buffers, with an RGB565 cache made on demand.

#include <cstdint>

// The indices an 8-bit pixel can hold.
inline constexpr int32_t kRasterPaletteIndices = 256;

// The indices of a palette whose colour is a key: how many there are, and the
// first four of them (the places past count repeat the first).
struct RasterIndexKeys {
    int32_t count = 0;
    uint8_t index[4] = {};
};
inline constexpr int32_t kRasterMostIndexKeys = 4;

struct RasterPalette {
    int32_t count = 0;
    uint32_t* colors = nullptr;  // count values 0x00RRGGBB, then 0 up to kRasterPaletteIndices
    uint16_t* cache = nullptr;  // count RGB565 values, then 0 up to kRasterPaletteIndices; or null
    int32_t cacheState = 0;  // 1 when cache holds the current colours as RGB565
    // What the keyed blits last found: keys, the indices whose entry in format
    // keysFormat equals keysKey. keysFormat 0 when nothing is kept; any change
    // of the colours drops it.
    int32_t keysFormat = 0;
    uint32_t keysKey = 0;
    RasterIndexKeys keys;

    RasterPalette() = default;
    RasterPalette(const RasterPalette&) = delete;
    RasterPalette& operator=(const RasterPalette&) = delete;
    ~RasterPalette() { release(); }

    // Replaces the arrays by count fresh colours (contents undefined; those past
    // count up to kRasterPaletteIndices 0), no cache.
    // False, with the palette left empty, when count is negative or too large.
    bool allocate(int32_t count);

    // The colour at index; 0 outside 0..count-1 or without colours.
    uint32_t getColor(int32_t index) const;
    // Sets the colour at index and marks the cache stale; ignored outside the range.
    void setColor(int32_t index, uint32_t value);
    // For writers of colors: what is kept from the colours follows them (the
    // kept keys are dropped, a valid RGB565 cache is made again).
    void colorsChanged();
    // The colour of index in format 2 (32-bit) or 1 (RGB565); 0 otherwise or outside the range.
    uint32_t getColorFor(int32_t index, int32_t format) const;
    // Builds the RGB565 cache for format 1; drops a cache made for another state.
    void prepare(int32_t format);
    // The colour array for format 2, the RGB565 cache for format 1, null for others.
    const void* colorsFor(int32_t format);
    // Takes source's count, colours and cache state (and cache when valid).
    // False when memory could not be had; the palette is then left empty.
    bool copyFrom(const RasterPalette& source);
    // Frees colours and cache; the palette becomes empty.
    void release();
};
