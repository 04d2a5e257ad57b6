// Hostile arguments: huge and negative coordinates, empty and invalid buffers,
// odd formats. Nothing may crash, overflow or touch memory outside the buffers
// (run under the sanitizers).

#include "RasterTestUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

using namespace rastertest;

namespace {

// 46341 is the smallest positive value whose square leaves the signed 32-bit range (46341 * 46341
// = 2147488281), while 46000 squared still fits, so the list sits on both sides of an overflow in
// products of coordinates. INT_MIN is there because it cannot be negated in 32 bits, and INT_MIN +
// 1 because it can.
constexpr int32_t kExtremes[] = {INT_MIN, INT_MIN + 1, -2000000000, -46341, -46000, -100, -1, 0, 1, 7, 46000, 46341,
    2000000000, INT_MAX - 1, INT_MAX};

// Every surface a caller could hand over, valid or not.
std::vector<std::unique_ptr<RasterSurface>> oddSurfaces()
{
    // The order matters: BlitsWithExtremeArguments picks its masks from the first four entries,
    // which the loop makes formats 1 to 4.
    std::vector<std::unique_ptr<RasterSurface>> v;
    for (int format : {1, 2, 3, 4, 5, 7, 8})
        v.push_back(std::make_unique<RasterSurface>(format, 5, 3));
    v.push_back(std::make_unique<RasterSurface>(kRasterRgb565, 0, 0));
    v.push_back(std::make_unique<RasterSurface>(kRasterRgb565, 0, 7));
    v.push_back(std::make_unique<RasterSurface>(kRasterFormatNone, 4, 4));
    v.push_back(std::make_unique<RasterSurface>(42, 4, 4));
    v.push_back(std::make_unique<RasterSurface>(kRasterYuv420, 4, 4));
    v.push_back(std::make_unique<RasterSurface>(kRasterArgb8888, INT_MAX, INT_MAX));  // not allocatable
    // Invalid flag, missing pixels, negative sizes and a misaligned 16-bit buffer.
    static uint16_t memory[64];
    // The memory is static because the wrapped surfaces still point at it after this function
    // returns. It holds 128 bytes and a 4 x 4 buffer with a pitch of 8 needs 32, so even the one
    // starting a byte late stays inside.
    v.push_back(RasterSurface::wrap({kRasterRgb565, 4, 4, 8, memory, nullptr, 0}));
    v.push_back(RasterSurface::wrap({kRasterRgb565, 4, 4, 8, nullptr, nullptr, 1}));
    v.push_back(RasterSurface::wrap({kRasterRgb565, -4, -4, 8, memory, nullptr, 1}));
    v.push_back(RasterSurface::wrap({kRasterRgb565, 4, 4, 8, reinterpret_cast<uint8_t*>(memory) + 1, nullptr, 1}));
    v.push_back(RasterSurface::wrap({kRasterIndex8, 4, 4, 4, memory, nullptr, 1}));  // indexed, no palette
    static RasterYuvPlanes noPlanes;
    v.push_back(RasterSurface::wrap({kRasterYuv420, 4, 4, 0, &noPlanes, nullptr, 1}));
    return v;
}

}  // namespace

// Each surface meets all 225 ordered pairs of the extreme values. There are no expectations: the
// test passes by returning, and it does so in reasonable time only if shapes are clipped before
// their pixels are walked, since a line here can span four billion columns.
TEST(RasterRobustness, ShapesWithExtremeCoordinates)
{
    for (auto& s : oddSurfaces()) {
        for (int32_t a : kExtremes) {
            for (int32_t b : kExtremes) {
                rasterFillRect(s.get(), {a, b, b, a}, 0xFFFFFFFF);
                rasterDrawRect(s.get(), {a, b, b, a}, 0xFFFFFFFF);
                rasterDrawLine(s.get(), {a, b}, {b, a}, 0x123456);
                rasterDrawLine(s.get(), {a, 1}, {b, 2}, 0x123456);
                rasterDrawLine(s.get(), {1, a}, {2, b}, 0x123456);
                rasterHLine(s.get(), {a, 1}, {b, 1}, 0x123456);
                rasterVLine(s.get(), {1, a}, {1, b}, 0x123456);
                rasterFillSpan(s.get(), a, b, 1, 0x123456);
                rasterFillTriangle(s.get(), {a, b}, {b, a}, {2, 2}, 0x654321);
                rasterFillTriangle(s.get(), {a, a}, {b, b}, {a, b}, 0x654321);
            }
            rasterFillArc(s.get(), {a, 1}, {a, a}, a, 45, 0x111111);
            rasterFillArc(s.get(), {2, 2}, {3, 3}, a, a, 0x111111);
        }
        rasterFillArc(s.get(), {2, 2}, {INT_MAX, INT_MIN}, 0, INT_MIN, 0x222222);
        rasterFillRect(nullptr, {0, 0, 1, 1}, 0);
        rasterDrawLine(nullptr, {0, 0}, {1, 1}, 0);
        rasterFillArc(nullptr, {0, 0}, {1, 1}, 0, 90, 0);
    }
}

TEST(RasterRobustness, BlitsWithExtremeArguments)
{
    // The same surfaces serve as destination, source and mask, so the loops also blit a surface
    // onto itself. The one-entry palette leaves every index above 0 without a colour.
    auto surfaces = oddSurfaces();
    RasterPalette tiny;
    ASSERT_TRUE(tiny.allocate(1));
    tiny.setColor(0, 0xFFFFFF);
    const float angles[] = {0.0f, 0.5f, -3.0f, 1e30f, -1e30f, std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN()};
    const int32_t places[] = {INT_MIN, -46000, -3, 0, 2, 46000, INT_MAX};
    for (auto& d : surfaces) {
        for (auto& s : surfaces) {
            for (int32_t x : places) {
                for (int32_t y : {INT_MIN, -1, 1, INT_MAX}) {
                    for (int t = -1; t <= 7; ++t) {
                        rasterBlit(d.get(), x, y, s.get(), (t & 1) ? &tiny : nullptr, t);
                        rasterBlitKeyed(d.get(), x, y, s.get(), kRasterColorKey, &tiny, t, 0.0f);
                        rasterBlitMasked(d.get(), x, y, s.get(), nullptr, kRasterColorKey, t);
                        // t & 3 stays within 0 to 3 even for t = -1, which gives 3.
                        rasterBlitMasked(d.get(), x, y, s.get(), surfaces[t & 3].get(), kRasterNoKey, t);
                        rasterBlitTinted(d.get(), x, y, s.get(), 0xFF8000, t, t);
                        // The alpha runs from -40 to 280, past both ends of the 0 to 255 range.
                        rasterBlitAlpha(d.get(), x, y, s.get(), t * 40, &tiny, kRasterColorKey, t);
                    }
                    for (float angle : angles)
                        rasterBlitKeyed(d.get(), x, y, s.get(), kRasterColorKey, nullptr, 0, angle);
                }
            }
            rasterBlit(d.get(), 0, 0, nullptr);
            rasterBlit(nullptr, 0, 0, s.get());
        }
        rasterCopy(d.get());
        for (int t = -1; t <= 7; ++t) {
            rasterCopyTransformed(d.get(), t);
            rasterTransformInPlace(d.get(), t);
        }
    }
}

TEST(RasterRobustness, DispatchWithoutClipOrWithAHostileOne)
{
    auto dst = std::make_unique<RasterSurface>(kRasterRgb565, 6, 6);
    auto src = std::make_unique<RasterSurface>(kRasterRgb565, 4, 4);
    fillAll(*src, 0x1234);
    // The second clip ends at INT_MIN + INT_MAX = -1 and so lies wholly outside the surface; the
    // third ends at 5 + INT_MAX, which no longer fits 32 bits; the last has negative sizes.
    for (const RasterRect& clip : {RasterRect {-100, -100, 1000, 1000}, RasterRect {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
             RasterRect {5, 5, INT_MAX, INT_MAX}, RasterRect {0, 0, -1, -1}}) {
        for (uint8_t useClip : {0, 1}) {
            for (int mode = -1; mode <= 5; ++mode) {
                fillAll(*dst, 0);
                RasterBlitRequest r;
                r.mode = mode;
                // The request carries bare buffers, so the clip kept by the surface does not come
                // along and the dispatcher has to bound the blit itself.
                r.destination = &dst->buffer;
                r.source = &src->buffer;
                r.mask = mode == kRasterModeMask ? &src->buffer : nullptr;
                r.x = 4;
                r.y = 4;
                r.useClip = useClip;
                r.clip = clip;
                rasterBlitDispatch(r);
                // Whatever the clip says, nothing lands outside the destination.
                EXPECT_EQ(get(*dst, 3, 3), 0u);
            }
        }
    }
}

// Found by the raster_ops fuzzer (input kept in its corpus as
// regression_rgb555_surface_blit): an RGB555 surface made by the allocator got
// no bytes per row, and a blit into it wrote two bytes a pixel past the block.
TEST(RasterRobustness, Rgb555SurfaceFromTheAllocator)
{
    RasterSurface frame(kRasterRgb555, 5, 3);
    ASSERT_TRUE(frame.isDrawable());
    // Five pixels of two bytes make 10 bytes, rounded up to a multiple of four.
    EXPECT_EQ(frame.buffer.pitch, 12);
    RasterSurface src(kRasterRgb565, 5, 3);
    fillAll(src, 0xFFFF);
    rasterBlit(&frame, 0, 0, &src);
    // Row 2 starts at byte 24, so this is the last pixel of the surface. White keeps five bits per
    // channel, which leaves the top bit clear.
    EXPECT_EQ(reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(frame.buffer.pixels) + 24)[4], 0x7FFF);
}
