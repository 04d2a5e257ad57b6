#pragma once
// Provider of pixel memory for surfaces, with a plain (non-atomic) reference count.

#include "basalt/src/raster/RasterTypes.h"

#include <cstddef>
#include <cstdint>

class RasterAllocator {
public:
    virtual ~RasterAllocator() = default;

    // Fills buffer.pitch and buffer.pixels (and a 256-entry palette for format 5)
    // from its format, width and height; 1 on success, 0 with the buffer untouched.
    virtual int allocatePixels(RasterBuffer& buffer) = 0;
    // Gives back what allocatePixels took and clears pixels and palette.
    virtual void freePixels(RasterBuffer& buffer) = 0;
    // Raw memory of size bytes, or null.
    virtual void* allocate(size_t size) = 0;
    // Frees memory from allocate; null is ignored.
    virtual void release(void* address) = 0;

    void addReference() { ++references_; }
    // Drops one reference; the allocator deletes itself when none is left.
    void releaseReference()
    {
        if (--references_ <= 0)
            delete this;
    }
    int32_t referenceCount() const { return references_; }

private:
    int32_t references_ = 0;
};

// The allocator over the process heap.
class RasterHeapAllocator : public RasterAllocator {
public:
    int allocatePixels(RasterBuffer& buffer) override;
    void freePixels(RasterBuffer& buffer) override;
    void* allocate(size_t size) override;
    void release(void* address) override;
};

// Creates the process-wide holder of the default allocator (once).
void rasterCreateAllocator();
// The default allocator, created in the holder on first use.
RasterAllocator* rasterGetAllocator();
// Drops the holder's reference and deletes the holder.
void rasterDestroyAllocator();
