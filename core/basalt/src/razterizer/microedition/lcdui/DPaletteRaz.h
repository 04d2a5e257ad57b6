#pragma once
// A palette object of 32-bit colours 0x00RRGGBB with a cached RGB565 form,
// for indexed images and palette-swapped drawing.

#include <cstdint>

#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/raster/RasterPalette.h"

class DPaletteRaz : public DObject {
public:
    // 256 entries, contents undefined until written.
    DPaletteRaz();
    // count entries (a negative count gives an empty palette).
    explicit DPaletteRaz(int32_t count);
    // A copy of the array's values; a null array raises DNullPointerException.
    explicit DPaletteRaz(DRef<DintArray> colours);

    // The colours in order, as a new array.
    virtual DRef<DintArray> getColors();
    // Copies the first min(count, array length) values; a valid cache is rebuilt.
    virtual void setColors(DRef<DintArray> colours);
    virtual int32_t getCount();
    // Ignored outside 0..count-1; marks the cache stale.
    virtual void setColor(int32_t index, int32_t colour);
    // 0 outside 0..count-1.
    virtual int32_t getColor(int32_t index);

    RasterPalette palette;
};
