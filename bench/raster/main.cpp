// Times the operations a game frame is made of against pixman doing the same
// work in the same run, at a cache-resident and a memory-bound screen size.
// Prints milliseconds per operation and our time / pixman's time.

#include "basalt/src/raster/Raster.h"

#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

uint32_t gSeed = 12345;
uint32_t rnd()
{
    gSeed = gSeed * 1664525u + 1013904223u;
    return gSeed >> 8;
}

// Best time of several rounds, in milliseconds per call.
double timeIt(const std::function<void()>& op)
{
    using clock = std::chrono::steady_clock;
    int calls = 1;
    for (;;) {
        const auto t0 = clock::now();
        for (int i = 0; i < calls; ++i)
            op();
        const double ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
        if (ms > 20 || calls > (1 << 20))
            break;
        calls *= 2;
    }
    double best = 1e30;
    for (int round = 0; round < 15; ++round) {
        const auto t0 = clock::now();
        for (int i = 0; i < calls; ++i)
            op();
        best = std::min(best, std::chrono::duration<double, std::milli>(clock::now() - t0).count() / calls);
    }
    return best;
}

// A raster surface and a pixman image over the same pixels.
struct Pair {
    std::unique_ptr<RasterSurface> surface;
    pixman_image_t* image = nullptr;

    Pair(int format, int w, int h)
        : surface(std::make_unique<RasterSurface>(format, w, h))
    {
        pixman_format_code_t code = PIXMAN_r5g6b5;
        if (format == kRasterArgb8888)
            code = PIXMAN_a8r8g8b8;
        else if (format == kRasterAlpha8)
            code = PIXMAN_a8;
        image = pixman_image_create_bits(code, w, h, static_cast<uint32_t*>(surface->buffer.pixels),
                                         surface->buffer.pitch);
    }
    ~Pair() { pixman_image_unref(image); }
    uint8_t* row(int y) { return static_cast<uint8_t*>(surface->buffer.pixels) + y * surface->buffer.pitch; }
};

void report(const char* name, double ours, double theirs)
{
    std::printf("  %-34s ours %8.4f ms   pixman %8.4f ms   ratio %5.2f\n", name, ours, theirs, ours / theirs);
}

void runSize(int w, int h)
{
    std::printf("%d x %d\n", w, h);
    Pair screen(kRasterRgb565, w, h);
    Pair image565(kRasterRgb565, w, h);
    Pair keyed565(kRasterRgb565, w, h);
    Pair keyedArgb(kRasterArgb8888, w, h);
    Pair argb(kRasterArgb8888, w, h);
    Pair glyphs(kRasterAlpha8, w, h);

    for (int y = 0; y < h; ++y) {
        auto* s = reinterpret_cast<uint16_t*>(screen.row(y));
        auto* i = reinterpret_cast<uint16_t*>(image565.row(y));
        auto* k = reinterpret_cast<uint16_t*>(keyed565.row(y));
        auto* ka = reinterpret_cast<uint32_t*>(keyedArgb.row(y));
        auto* a = reinterpret_cast<uint32_t*>(argb.row(y));
        uint8_t* g = glyphs.row(y);
        for (int x = 0; x < w; ++x) {
            s[x] = static_cast<uint16_t>(rnd());
            i[x] = static_cast<uint16_t>(rnd());
            // Sprites: runs of transparent pixels around opaque shapes.
            const bool clear = ((x / 7 + y / 5) % 3) == 0;
            k[x] = clear ? 0xF81F : (i[x] == 0xF81F ? 0 : i[x]);
            ka[x] = clear ? 0 : 0xFF000000 | (rnd() & 0xFFFFFF);
            // Alpha images: a third clear, a third opaque, a third edges.
            const uint32_t kind = (x / 5 + y / 3) % 3;
            const uint32_t alpha = kind == 0 ? 0 : kind == 1 ? 255 : rnd() & 0xFF;
            a[x] = (alpha << 24) | (rnd() & 0xFFFFFF);
            // Glyph coverage: mostly empty or full with anti-aliased edges.
            const uint32_t cover = (x % 9 + y % 11) % 4;
            g[x] = static_cast<uint8_t>(cover == 0 ? 255 : cover == 1 ? rnd() & 0xFF : 0);
        }
    }

    const pixman_color_t half{0, 0, 0, 0x8080};
    pixman_image_t* halfMask = pixman_image_create_solid_fill(&half);
    const pixman_color_t ink{0xFFFF, 0x8080, 0x4040, 0xFFFF};
    pixman_image_t* inkSource = pixman_image_create_solid_fill(&ink);

    std::vector<uint8_t> a(static_cast<size_t>(screen.surface->buffer.pitch) * h), b(a.size());
    const double mem = timeIt([&] { std::memcpy(a.data(), b.data(), a.size()); });
    std::printf("  %-34s      %8.4f ms\n", "memcpy of one frame (reference)", mem);

    report("RGB565 copy",
           timeIt([&] { rasterBlit(screen.surface.get(), 0, 0, image565.surface.get()); }),
           timeIt([&] {
               pixman_image_composite32(PIXMAN_OP_SRC, image565.image, nullptr, screen.image, 0, 0, 0, 0, 0, 0, w, h);
           }));
    // pixman has no colour key: its nearest operation is an opaque-or-clear ARGB sprite.
    report("colour-keyed sprite",
           timeIt([&] { rasterBlitKeyed(screen.surface.get(), 0, 0, keyed565.surface.get(), kRasterColorKey); }),
           timeIt([&] {
               pixman_image_composite32(PIXMAN_OP_OVER, keyedArgb.image, nullptr, screen.image, 0, 0, 0, 0, 0, 0, w, h);
           }));
    report("constant alpha 128 (RGB565)",
           timeIt([&] { rasterBlitAlpha(screen.surface.get(), 0, 0, image565.surface.get(), 128); }),
           timeIt([&] {
               pixman_image_composite32(PIXMAN_OP_OVER, image565.image, halfMask, screen.image, 0, 0, 0, 0, 0, 0, w,
                                        h);
           }));
    report("ARGB8888 over RGB565",
           timeIt([&] { rasterBlitMasked(screen.surface.get(), 0, 0, argb.surface.get(), nullptr, kRasterNoKey); }),
           timeIt([&] {
               pixman_image_composite32(PIXMAN_OP_OVER, argb.image, nullptr, screen.image, 0, 0, 0, 0, 0, 0, w, h);
           }));
    report("solid fill",
           timeIt([&] { rasterFillRect(screen.surface.get(), {0, 0, w, h}, 0x336699); }),
           timeIt([&] {
               pixman_fill(static_cast<uint32_t*>(screen.surface->buffer.pixels), screen.surface->buffer.pitch / 4, 16,
                           0, 0, w, h, 0x3333);
           }));
    report("8-bit coverage tinted (glyphs)",
           timeIt([&] { rasterBlitTinted(screen.surface.get(), 0, 0, glyphs.surface.get(), 0xFF8040, 3); }),
           timeIt([&] {
               pixman_image_composite32(PIXMAN_OP_OVER, inkSource, glyphs.image, screen.image, 0, 0, 0, 0, 0, 0, w, h);
           }));

    pixman_image_unref(halfMask);
    pixman_image_unref(inkSource);
}

}  // namespace

int main()
{
    runSize(240, 320);
    runSize(480, 640);
    return 0;
}
