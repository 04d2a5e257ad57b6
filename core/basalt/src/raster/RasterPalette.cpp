/*
 * Keeps a palette's colours as 32-bit values and, on demand, a second array of the same colours
 * packed to RGB565. A change through setColor only marks that second array stale, and colorsFor
 * makes it again when it is next wanted; colorsChanged refreshes it at once if it was current.
 * Setting keysFormat to 0 along these paths drops the kept key indices. Both arrays belong to the
 * palette, and release frees them together.
 */
#include "basalt/src/raster/RasterPalette.h"

#include "basalt/src/raster/RasterTypes.h"

#include <cstdlib>
#include <cstring>

namespace {

uint16_t toRgb565(uint32_t c)
{
    return static_cast<uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x7E0) | ((c >> 3) & 0x1F));
}

// Counts of 2^30 or more would overflow the byte size of the colour array.
constexpr int32_t kMaxCount = (1 << 30) - 1;

// Both arrays have an entry for every index a pixel can hold, 0 past the
// colours, so that the blits read them as they are.
size_t entriesFor(int32_t count)
{
    return static_cast<size_t>(count < kRasterPaletteIndices ? kRasterPaletteIndices : count);
}

uint16_t* allocateCache(int32_t count)
{
    const size_t entries = entriesFor(count);
    // The first count entries are left unset, so the caller must fill them. With count 16 the
    // memset clears the other 240 entries and one more past the end.
    auto* cache = static_cast<uint16_t*>(std::malloc(entries * 2 + 2));
    if (cache)
        std::memset(cache + count, 0, (entries - static_cast<size_t>(count)) * 2 + 2);
    return cache;
}

}  // namespace

bool RasterPalette::allocate(int32_t n)
{
    release();
    if (n < 0 || n > kMaxCount)
        return false;
    const size_t entries = entriesFor(n);
    colors = static_cast<uint32_t*>(std::malloc(entries * 4 + 4));
    if (!colors)
        return false;
    std::memset(colors + n, 0, (entries - static_cast<size_t>(n)) * 4 + 4);
    count = n;
    return true;
}

uint32_t RasterPalette::getColor(int32_t index) const
{
    if (!colors || index < 0 || index >= count)
        return 0;
    return colors[index];
}

void RasterPalette::setColor(int32_t index, uint32_t value)
{
    if (!colors || index < 0 || index >= count)
        return;
    colors[index] = value;
    cacheState = 0;
    keysFormat = 0;
}

void RasterPalette::colorsChanged()
{
    keysFormat = 0;
    // With the state already 1, prepare rewrites the existing cache in place.
    if (cacheState == 1)
        prepare(kRasterRgb565);
}

uint32_t RasterPalette::getColorFor(int32_t index, int32_t format) const
{
    if (!colors || index < 0 || index >= count)
        return 0;
    if (format == kRasterArgb8888)
        return colors[index];
    // A stale cache cannot be rebuilt in a const method, so the one colour is converted instead.
    if (format == kRasterRgb565)
        return (cache && cacheState == 1) ? cache[index] : rasterConvertColor(kRasterRgb565, colors[index]);
    return 0;
}

void RasterPalette::prepare(int32_t format)
{
    if (format == kRasterArgb8888)
        return;
    keysFormat = 0;
    // A stale cache (state 0) is freed here too, then allocated again below for the current count.
    if (cache && cacheState != format) {
        std::free(cache);
        cache = nullptr;
        cacheState = 0;
    }
    if (format != kRasterRgb565)
        return;
    if (!cache) {
        cache = allocateCache(count);
        if (!cache)
            return;  // stays stale; callers fall back to converting per colour
    }
    cacheState = 1;
    for (int32_t i = count - 1; i >= 0; --i)
        cache[i] = colors ? toRgb565(colors[i]) : 0;
}

const void* RasterPalette::colorsFor(int32_t format)
{
    if (format == kRasterArgb8888)
        return colors;
    // If the cache cannot be allocated the state stays 0 and the result is null.
    if (cacheState != format)
        prepare(format);
    return format == kRasterRgb565 && cacheState == 1 ? cache : nullptr;
}

bool RasterPalette::copyFrom(const RasterPalette& source)
{
    if (&source == this)
        return true;
    keysFormat = 0;
    // With equal counts the colour array is reused: its zero entries past count still hold, so
    // copying count entries is enough.
    if (colors && count != source.count) {
        release();
    } else if (cache && cacheState != source.cacheState) {
        std::free(cache);
        cache = nullptr;
    }
    if (!source.colors || source.count <= 0) {
        // Nothing to copy: keep an empty table of the source's size and state.
        release();
        count = 0;
        cacheState = 0;
        return true;
    }
    if (!colors) {
        if (!allocate(source.count))
            return false;
    }
    count = source.count;
    std::memcpy(colors, source.colors, static_cast<size_t>(count) * 4);
    cacheState = source.cacheState;
    if (cacheState == 1) {
        if (!source.cache) {
            cacheState = 0;
        } else {
            if (!cache)
                cache = allocateCache(count);
            // The colours are already copied, so this is no failure: state 0 has the cache made on
            // demand.
            if (!cache) {
                cacheState = 0;
                return true;
            }
            std::memcpy(cache, source.cache, static_cast<size_t>(count) * 2);
        }
    }
    return true;
}

void RasterPalette::release()
{
    std::free(cache);
    std::free(colors);
    cache = nullptr;
    colors = nullptr;
    count = 0;
    cacheState = 0;
    keysFormat = 0;
}
