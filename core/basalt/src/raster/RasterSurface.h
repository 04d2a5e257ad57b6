#pragma once
// A pixel buffer with its owner and clip rectangle.

#include "basalt/src/raster/RasterAllocator.h"
#include "basalt/src/raster/RasterTypes.h"

#include <memory>

class RasterSurface {
public:
    // Owns new pixels of the format and size from allocator (the default one when null).
    // Format 6 gives an empty surface. When the pixels cannot be had the buffer is
    // left without pixels and its valid flag cleared, so nothing draws into it.
    RasterSurface(int32_t format, int32_t width, int32_t height, RasterAllocator* allocator = nullptr);
    // A surface over a copy of buffer; owns nothing; clip = whole buffer.
    explicit RasterSurface(const RasterBuffer& buffer);
    RasterSurface(const RasterSurface&) = delete;
    RasterSurface& operator=(const RasterSurface&) = delete;
    virtual ~RasterSurface();

    // Same as the buffer constructor, on the heap.
    static std::unique_ptr<RasterSurface> wrap(const RasterBuffer& buffer);
    // A new surface of like's format with the given size; null when its pixels cannot be had.
    static std::unique_ptr<RasterSurface> newLike(
        const RasterSurface& like, int32_t width, int32_t height, RasterAllocator* allocator = nullptr);

    // Frees owned pixels (if any), then describes buffer (not owned); clip = whole buffer.
    void attach(const RasterBuffer& buffer);
    // Takes over a buffer whose pixels came from allocator (the surface's own when null),
    // freeing the old pixels first; the clip is left as it was.
    void adopt(const RasterBuffer& buffer, RasterAllocator* allocator);
    // clip = rect intersected with the whole buffer.
    void setClip(const RasterRect& rect);

    // True when the surface has pixels and may be drawn into.
    bool isDrawable() const { return buffer.isDrawable(); }
    int32_t width() const { return buffer.width; }
    int32_t height() const { return buffer.height; }
    int32_t format() const { return buffer.format; }

    RasterAllocator* allocator = nullptr;  // holds one reference, or null when not owning
    RasterBuffer buffer;
    RasterRect clip;

private:
    void dropPixels();
};
