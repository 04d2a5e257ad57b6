#pragma once
// The whole raster core: surfaces, palettes, shapes and blits.

#include "basalt/src/raster/RasterAllocator.h"
#include "basalt/src/raster/RasterBlit.h"
#include "basalt/src/raster/RasterPalette.h"
#include "basalt/src/raster/RasterShapes.h"
#include "basalt/src/raster/RasterSurface.h"
#include "basalt/src/raster/RasterTypes.h"
