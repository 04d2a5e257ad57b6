/*
 * Ties a pixel buffer to the allocator its pixels came from. A non-null allocator means the
 * surface holds one reference and must give the pixels back; a null one means they belong to
 * someone else. The destructor and attach both go through dropPixels, which does nothing for a
 * surface that owns no pixels.
 */
#include "basalt/src/raster/RasterSurface.h"

#include <new>

RasterSurface::RasterSurface(int32_t format, int32_t width, int32_t height, RasterAllocator* alloc)
{
    if (format == kRasterYuv420)
        return;
    allocator = alloc ? alloc : rasterGetAllocator();
    allocator->addReference();
    buffer.format = format;
    buffer.width = width;
    buffer.height = height;
    buffer.valid = 1;
    if (allocator->allocatePixels(buffer) == 0) {
        buffer.pixels = nullptr;
        buffer.palette = nullptr;
        buffer.valid = 0;
    }
    clip = {0, 0, width, height};
}

RasterSurface::RasterSurface(const RasterBuffer& b) : buffer(b), clip {0, 0, b.width, b.height}
{
}

RasterSurface::~RasterSurface()
{
    dropPixels();
}

void RasterSurface::dropPixels()
{
    if (!allocator)
        return;
    allocator->freePixels(buffer);
    allocator->releaseReference();
    // Null marks the surface as not owning, so the destructor cannot free the same pixels again
    // after attach.
    allocator = nullptr;
}

std::unique_ptr<RasterSurface> RasterSurface::wrap(const RasterBuffer& b)
{
    return std::unique_ptr<RasterSurface>(new (std::nothrow) RasterSurface(b));
}

std::unique_ptr<RasterSurface> RasterSurface::newLike(
    const RasterSurface& like, int32_t width, int32_t height, RasterAllocator* alloc)
{
    std::unique_ptr<RasterSurface> s(new (std::nothrow) RasterSurface(like.buffer.format, width, height, alloc));
    // Format 6 is excepted because its surface is empty by design, not by failure.
    if (s && like.buffer.format != kRasterYuv420 && !s->buffer.isDrawable())
        s.reset();
    return s;
}

void RasterSurface::attach(const RasterBuffer& b)
{
    dropPixels();
    buffer = b;
    clip = {0, 0, b.width, b.height};
}

void RasterSurface::adopt(const RasterBuffer& b, RasterAllocator* alloc)
{
    // Old pixels go back to the allocator that made them; the surface then
    // belongs to the allocator that made the new ones.
    if (alloc)
        alloc->addReference();
    // The new reference is already held, so when alloc is the surface's own allocator the release
    // below cannot drop the last one.
    if (allocator) {
        allocator->freePixels(buffer);
        if (alloc) {
            allocator->releaseReference();
            allocator = alloc;
        }
    } else {
        allocator = alloc;
    }
    buffer = b;
}

void RasterSurface::setClip(const RasterRect& rect)
{
    clip = rasterIntersectRect(rect, {0, 0, buffer.width, buffer.height});
}
