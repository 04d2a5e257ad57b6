#pragma once
// Filled and outlined shapes drawn into a surface, clipped to its clip rectangle.
// Colours are 0xAARRGGBB, converted once per call for the surface's format; only
// formats of 1, 2 or 4 bytes per pixel are written.

#include "basalt/src/raster/RasterSurface.h"

void rasterFillRect(RasterSurface* surface, const RasterRect& rect, uint32_t color);
// Row p1.y from p1.x to p2.x, both ends included (p2.y is ignored).
void rasterHLine(RasterSurface* surface, RasterPoint p1, RasterPoint p2, uint32_t color);
// Column p1.x from p1.y to p2.y, both ends included (p2.x is ignored).
void rasterVLine(RasterSurface* surface, RasterPoint p1, RasterPoint p2, uint32_t color);
// Every pixel from p1 to p2 exactly once, symmetric about the middle.
void rasterDrawLine(RasterSurface* surface, RasterPoint p1, RasterPoint p2, uint32_t color);
// Outline covering (width + 1) x (height + 1) pixels.
void rasterDrawRect(RasterSurface* surface, const RasterRect& rect, uint32_t color);
// Pixels xa..xb-1 of row y.
void rasterFillSpan(RasterSurface* surface, int32_t xa, int32_t xb, int32_t y, uint32_t color);
// Rows top.y..bottom.y-1; each span stops before its right edge.
void rasterFillTriangle(RasterSurface* surface, RasterPoint p1, RasterPoint p2, RasterPoint p3, uint32_t color);
// Elliptic sector of one-degree wedges from start, arc degrees counter-clockwise
// (negative arcs clockwise); arcs beyond a full turn are drawn as one full turn.
void rasterFillArc(RasterSurface* surface, RasterPoint centre, RasterPoint radii, int32_t startDegrees,
    int32_t arcDegrees, uint32_t color);
