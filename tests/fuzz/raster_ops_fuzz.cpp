// fuzz-libs: basalt_raster
// Arbitrary sequences of shapes and blits between small surfaces of every
// format, with coordinates, sizes, clips, transforms, keys and angles taken
// from the input: nothing may read or write outside a buffer.
#include "basalt/src/raster/Raster.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// Cursor over the fuzz input: p is the next unread byte and n the number left. Reads past the end
// give 0 instead of failing, so an operation cut short by the end of the input still runs, with
// zeros for its missing operands.
struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t byte()
    {
        if (n == 0)
            return 0;
        --n;
        return *p++;
    }
    int32_t i32()
    {
        // The first byte read becomes the most significant: 00 00 01 02 gives 258.
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | byte();
        return static_cast<int32_t>(v);
    }
    // Small values most of the time, the whole 32-bit range sometimes.
    int32_t coord()
    {
        // A kind byte whose low two bits are zero takes four more bytes; any other takes one
        // signed byte, so 01 FF gives -1.
        const uint8_t kind = byte();
        return (kind & 3) == 0 ? i32() : static_cast<int32_t>(static_cast<int8_t>(byte()));
    }
};

constexpr int kFormats[] = {1, 2, 3, 4, 5, 7, 8, 0, 9, 6};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    Reader in {data, size};
    std::unique_ptr<RasterSurface> s[4];
    for (auto& surface : s) {
        const int format = kFormats[in.byte() % 10];
        // Sizes run from 0 to 47, so empty surfaces occur too.
        const int w = in.byte() % 48, h = in.byte() % 48;
        surface = std::make_unique<RasterSurface>(format, w, h);
        // The fill byte is consumed only for a drawable surface, so the formats chosen shift how
        // the rest of the input is read.
        if (surface->isDrawable())
            std::memset(
                surface->buffer.pixels, in.byte(), static_cast<size_t>(surface->buffer.pitch) * static_cast<size_t>(h));
    }
    RasterPalette palette;
    palette.allocate(in.byte());
    for (int i = 0; i < palette.count; ++i)
        palette.setColor(i, static_cast<uint32_t>(in.i32()));

    while (in.n > 0) {
        const uint8_t op = in.byte();
        // Bits 0-1 of op pick the destination, 2-3 the source, 4-6 the operation, and bit 7 the
        // palette or mask. 0xD6 is operation 5 from surface 1 to surface 2 with the palette. Both
        // may be the same surface.
        RasterSurface* d = s[op & 3].get();
        RasterSurface* src = s[(op >> 2) & 3].get();
        const int32_t x = in.coord(), y = in.coord(), a = in.coord(), b = in.coord();
        const uint32_t colour = static_cast<uint32_t>(in.i32());
        const int32_t t = static_cast<int8_t>(in.byte());
        RasterPalette* pal = (op & 0x80) ? &palette : nullptr;
        switch ((op >> 4) & 7) {
        case 0: d->setClip({x, y, a, b}); break;
        case 1:
            rasterFillRect(d, {x, y, a, b}, colour);
            rasterDrawRect(d, {x, y, a, b}, colour);
            break;
        case 2:
            rasterDrawLine(d, {x, y}, {a, b}, colour);
            rasterFillSpan(d, x, a, y, colour);
            break;
        case 3: {
            const int32_t cx = in.coord();
            const int32_t cy = in.coord();
            rasterFillTriangle(d, {x, y}, {a, b}, {cx, cy}, colour);
            break;
        }
        case 4: {
            // Separate locals fix the reading order, which C++ leaves open between function
            // arguments.
            const int32_t start = in.coord();
            const int32_t arc = in.coord();
            rasterFillArc(d, {x, y}, {a, b}, start, arc, colour);
            break;
        }
        case 5:
            rasterBlit(d, x, y, src, pal, t);
            rasterBlitKeyed(d, a, b, src, colour, pal, t, static_cast<float>(t) / 16.0f);
            break;
        case 6:
            // Masking keeps the index within 0 to 3 even for negative t: -1 picks surface 3.
            rasterBlitMasked(d, x, y, src, (op & 0x80) ? s[t & 3].get() : nullptr, colour, t);
            rasterBlitTinted(d, a, b, src, colour, t & 7, t);
            break;
        default: {
            rasterBlitAlpha(d, x, y, src, a, pal, colour, t);
            auto copy = rasterCopyTransformed(src, t);
            if (copy)
                rasterBlit(d, a, b, copy.get());
            break;
        }
        }
    }
    return 0;
}
