#include "basalt/src/raster/RasterAllocator.h"

#include "basalt/src/raster/RasterInternal.h"
#include "basalt/src/raster/RasterPalette.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

struct AllocatorHolder {
    RasterAllocator* allocator = nullptr;
};

AllocatorHolder* gHolder = nullptr;

}  // namespace

int RasterHeapAllocator::allocatePixels(RasterBuffer& buffer)
{
    if (buffer.width < 0 || buffer.height < 0)
        return 0;
    // RGB555 has no row in the format table but is still two bytes a pixel.
    const int64_t bpp = rasterBlitBytesPerPixel(buffer.format);
    int64_t pitch = static_cast<int64_t>(buffer.width) * bpp;
    // 16-bit rows of odd width are padded so every row starts on a 4-byte boundary.
    if (bpp != 1 && (pitch & 2) != 0)
        pitch = (pitch & ~int64_t {2}) + 4;
    if (pitch > std::numeric_limits<int32_t>::max())
        return 0;
    const uint64_t size = static_cast<uint64_t>(pitch) * static_cast<uint64_t>(buffer.height);
    if (size > std::numeric_limits<size_t>::max() / 2)
        return 0;

    RasterPalette* palette = nullptr;
    if (buffer.format == kRasterIndex8) {
        palette = new (std::nothrow) RasterPalette;
        if (!palette || !palette->allocate(256)) {
            delete palette;
            return 0;
        }
        // Black until a decoder or the image writes the real colours.
        std::memset(palette->colors, 0, 256 * 4);
    }
    // A zero-sized buffer still gets a distinct non-null address.
    void* pixels = allocate(size == 0 ? 1 : static_cast<size_t>(size));
    if (!pixels) {
        delete palette;
        return 0;
    }
    buffer.pitch = static_cast<int32_t>(pitch);
    buffer.pixels = pixels;
    if (palette)
        buffer.palette = palette;
    return 1;
}

void RasterHeapAllocator::freePixels(RasterBuffer& buffer)
{
    if (buffer.pixels) {
        release(buffer.pixels);
        buffer.pixels = nullptr;
    }
    if (buffer.palette) {
        delete buffer.palette;
        buffer.palette = nullptr;
    }
}

void* RasterHeapAllocator::allocate(size_t size)
{
    return std::malloc(size);
}

void RasterHeapAllocator::release(void* address)
{
    std::free(address);
}

void rasterCreateAllocator()
{
    if (!gHolder)
        gHolder = new AllocatorHolder;
}

RasterAllocator* rasterGetAllocator()
{
    rasterCreateAllocator();
    if (!gHolder->allocator) {
        gHolder->allocator = new RasterHeapAllocator;
        gHolder->allocator->addReference();
    }
    return gHolder->allocator;
}

void rasterDestroyAllocator()
{
    if (!gHolder)
        return;
    if (gHolder->allocator)
        gHolder->allocator->releaseReference();
    delete gHolder;
    gHolder = nullptr;
}
