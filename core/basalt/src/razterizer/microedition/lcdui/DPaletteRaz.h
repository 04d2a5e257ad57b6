#pragma once
// The raster back end's palette: the colours in a raster-core palette, which
// keeps their RGB565 form cached for drawing.

#include <cstdint>

#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/graphics_common/microedition/lcdui/DPalette.h"
#include "basalt/src/raster/RasterPalette.h"

class DPaletteRaz : public DPalette {
public:
    // 256 entries, contents undefined until written.
    DPaletteRaz();
    // count entries (a negative count gives an empty palette).
    explicit DPaletteRaz(int32_t count);
    // A copy of the array's values; a null array raises DNullPointerException.
    explicit DPaletteRaz(DRef<DintArray> colours);

    DRef<DintArray> getColors() override;
    // A valid cache is rebuilt.
    void setColors(DRef<DintArray> colours) override;
    int32_t getCount() override;
    // Marks the cache stale.
    void setColor(int32_t index, int32_t colour) override;
    int32_t getColor(int32_t index) override;

    // The raster-core palette of a palette made by this back end; a null palette
    // raises DNullPointerException, and one of another back end counts as null.
    static RasterPalette* rasterPaletteOf(const DRef<DPalette>& palette);

    RasterPalette palette;
};
