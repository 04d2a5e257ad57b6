/*
 * Keeps colours in a raster-core palette held by value and copies them to and from int arrays,
 * casting between signed and unsigned without changing the bits. Bulk writes go straight into the
 * entries, while single entries go through the raster palette's own setter and getter.
 */
#include "basalt/src/razterizer/microedition/lcdui/DPaletteRaz.h"

#include <algorithm>

#include "basalt/src/raster/RasterTypes.h"

DPaletteRaz::DPaletteRaz() : DPaletteRaz(256)
{
}

DPaletteRaz::DPaletteRaz(int32_t count)
{
    palette.allocate(std::max(count, 0));
}

DPaletteRaz::DPaletteRaz(DRef<DintArray> colours)
{
    DintArray& source = *colours;
    if (!palette.allocate(std::max(source.length, 0)))
        return;
    for (int32_t i = 0; i < palette.count; ++i)
        palette.colors[i] = static_cast<uint32_t>(source.data()[i]);
}

DRef<DintArray> DPaletteRaz::getColors()
{
    DRef<DintArray> out(new DintArray(palette.count));
    for (int32_t i = 0; i < palette.count; ++i)
        out->data()[i] = static_cast<int32_t>(palette.colors[i]);
    return out;
}

void DPaletteRaz::setColors(DRef<DintArray> colours)
{
    DintArray& source = *colours;
    // The shorter side decides: 16 colours given to a 256-entry palette change entries 0 to 15 and
    // leave the rest.
    int32_t n = std::min(palette.count, source.length);
    for (int32_t i = 0; i < n; ++i)
        palette.colors[i] = static_cast<uint32_t>(source.data()[i]);
    // The loop bypasses the raster palette's setter, so it must be told afterwards.
    palette.colorsChanged();
}

int32_t DPaletteRaz::getCount()
{
    return palette.count;
}

void DPaletteRaz::setColor(int32_t index, int32_t colour)
{
    palette.setColor(index, static_cast<uint32_t>(colour));
}

int32_t DPaletteRaz::getColor(int32_t index)
{
    return static_cast<int32_t>(palette.getColor(index));
}

RasterPalette* DPaletteRaz::rasterPaletteOf(const DRef<DPalette>& palette)
{
    auto* own = dynamic_cast<DPaletteRaz*>(palette.ptr());
    if (!own)
        throwNullPointer(&palette);
    return &own->palette;
}
