#pragma once
// A region of an int array of ARGB values seen as a raster buffer, for the
// operations that read or write pixels through caller-supplied arrays.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/raster/RasterTypes.h"

// Describes rows rows of width values, the first at array[offset] and each
// next one scanlength values further on (negative: upwards), as a format-2
// buffer. False when any value of the region lies outside the array. An empty
// region (width or rows below 1) always fits and describes an empty buffer.
inline bool describeArgbRegion(
    DintArray& array, int32_t offset, int32_t scanlength, int32_t width, int32_t rows, RasterBuffer& out)
{
    out = RasterBuffer {};
    if (width <= 0 || rows <= 0)
        return true;
    const int64_t first = offset;
    const int64_t last = int64_t(offset) + int64_t(rows - 1) * scanlength;
    if (std::min(first, last) < 0 || std::max(first, last) + width > int64_t(array.size()))
        return false;
    // One row needs no step; otherwise the step fits because it lies within the array.
    const int64_t pitch = (rows == 1 ? int64_t(width) : int64_t(scanlength)) * 4;
    if (pitch < std::numeric_limits<int32_t>::min() || pitch > std::numeric_limits<int32_t>::max())
        return false;
    out.format = kRasterArgb8888;
    out.width = width;
    out.height = rows;
    out.pitch = static_cast<int32_t>(pitch);
    out.pixels = array.data() + offset;
    out.valid = 1;
    return true;
}
