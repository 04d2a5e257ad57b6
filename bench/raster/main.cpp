// Times the operations a game frame is made of against the best peer for the
// same work, in the same run, at a cache-resident and a memory-bound screen
// size: SDL2's own blitters where it has the operation (colour key, with and
// without RLE; RGB565 alpha modulation), memcpy and pixman for copies, pixman
// for fills and alpha compositing.

#include "basalt/src/raster/Raster.h"
#include "bench/common/Compare.h"

#include <SDL.h>
#include <pixman.h>

#include <algorithm>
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

// A raster surface and a pixman image over the same pixels.
struct Pair {
    std::unique_ptr<RasterSurface> surface;
    pixman_image_t* image = nullptr;

    SDL_Surface* sdl = nullptr;

    Pair(int format, int w, int h)
        : surface(std::make_unique<RasterSurface>(format, w, h))
    {
        if (format == kRasterRgb565)
            sdl = SDL_CreateRGBSurfaceWithFormatFrom(surface->buffer.pixels, w, h, 16, surface->buffer.pitch,
                                                     SDL_PIXELFORMAT_RGB565);
        pixman_format_code_t code = PIXMAN_r5g6b5;
        if (format == kRasterArgb8888)
            code = PIXMAN_a8r8g8b8;
        else if (format == kRasterAlpha8)
            code = PIXMAN_a8;
        image = pixman_image_create_bits(code, w, h, static_cast<uint32_t*>(surface->buffer.pixels),
                                         surface->buffer.pitch);
    }
    ~Pair()
    {
        pixman_image_unref(image);
        SDL_FreeSurface(sdl);
    }
    uint8_t* row(int y) { return static_cast<uint8_t*>(surface->buffer.pixels) + y * surface->buffer.pitch; }
};

void runSize(int w, int h)
{
    std::printf("%d x %d\n", w, h);
    Pair screen(kRasterRgb565, w, h);
    Pair image565(kRasterRgb565, w, h);
    Pair keyed565(kRasterRgb565, w, h);
    Pair argb(kRasterArgb8888, w, h);
    Pair glyphs(kRasterAlpha8, w, h);

    for (int y = 0; y < h; ++y) {
        auto* s = reinterpret_cast<uint16_t*>(screen.row(y));
        auto* i = reinterpret_cast<uint16_t*>(image565.row(y));
        auto* k = reinterpret_cast<uint16_t*>(keyed565.row(y));
        auto* a = reinterpret_cast<uint32_t*>(argb.row(y));
        uint8_t* g = glyphs.row(y);
        for (int x = 0; x < w; ++x) {
            s[x] = static_cast<uint16_t>(rnd());
            i[x] = static_cast<uint16_t>(rnd());
            // Sprites: runs of transparent pixels around opaque shapes.
            const bool clear = ((x / 7 + y / 5) % 3) == 0;
            k[x] = clear ? 0xF81F : (i[x] == 0xF81F ? 0 : i[x]);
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

    auto pixmanOp = [&](pixman_op_t op, pixman_image_t* src, pixman_image_t* mask) {
        return [=, &screen] { pixman_image_composite32(op, src, mask, screen.image, 0, 0, 0, 0, 0, 0, w, h); };
    };
    auto sdlBlit = [&](SDL_Surface* src) {
        return [=, &screen] {
            if (SDL_BlitSurface(src, nullptr, screen.sdl, nullptr) != 0)
                std::fprintf(stderr, "SDL_BlitSurface: %s\n", SDL_GetError());
        };
    };

    auto copy = [&] { rasterBlit(screen.surface.get(), 0, 0, image565.surface.get()); };
    // memcpy at its best: one call for the frame where the rows are packed.
    const size_t rowBytes = static_cast<size_t>(w) * 2;
    const bool packed = screen.surface->buffer.pitch == static_cast<int>(rowBytes)
                        && image565.surface->buffer.pitch == static_cast<int>(rowBytes);
    bench::print("RGB565 copy", packed ? "memcpy (one frame)" : "memcpy (per row)", bench::compare(copy, [&] {
        if (packed) {
            std::memcpy(screen.row(0), image565.row(0), rowBytes * h);
            return;
        }
        for (int y = 0; y < h; ++y)
            std::memcpy(screen.row(y), image565.row(y), rowBytes);
    }));
    bench::print("RGB565 copy", "pixman SRC", bench::compare(copy, pixmanOp(PIXMAN_OP_SRC, image565.image, nullptr)));

    auto keyed = [&] { rasterBlitKeyed(screen.surface.get(), 0, 0, keyed565.surface.get(), kRasterColorKey); };
    SDL_SetColorKey(keyed565.sdl, SDL_TRUE, 0xF81F);  // the key in RGB565
    bench::print("colour-keyed sprite", "SDL_SetColorKey", bench::compare(keyed, sdlBlit(keyed565.sdl)));
    // RLE encodes a copy of the sprite at its first blit.
    Pair keyedRle(kRasterRgb565, w, h);
    for (int y = 0; y < h; ++y)
        std::memcpy(keyedRle.row(y), keyed565.row(y), static_cast<size_t>(w) * 2);
    SDL_SetColorKey(keyedRle.sdl, SDL_TRUE | SDL_RLEACCEL, 0xF81F);
    bench::print("colour-keyed sprite", "SDL_SetColorKey + RLE", bench::compare(keyed, sdlBlit(keyedRle.sdl)));
    if (!(keyedRle.sdl->flags & SDL_RLEACCEL))
        std::printf("  (SDL kept the sprite unencoded: the RLE figure is the plain key's)\n");

    Pair faded(kRasterRgb565, w, h);
    for (int y = 0; y < h; ++y)
        std::memcpy(faded.row(y), image565.row(y), static_cast<size_t>(w) * 2);
    SDL_SetSurfaceBlendMode(faded.sdl, SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceAlphaMod(faded.sdl, 128);
    auto alpha = [&] { rasterBlitAlpha(screen.surface.get(), 0, 0, image565.surface.get(), 128); };
    bench::print("constant alpha 128 (RGB565)", "SDL alpha mod", bench::compare(alpha, sdlBlit(faded.sdl)));
    bench::print("constant alpha 128 (RGB565)", "pixman OVER, mask",
                 bench::compare(alpha, pixmanOp(PIXMAN_OP_OVER, image565.image, halfMask)));

    bench::print("ARGB8888 over RGB565", "pixman OVER", bench::compare([&] {
        rasterBlitMasked(screen.surface.get(), 0, 0, argb.surface.get(), nullptr, kRasterNoKey);
    }, pixmanOp(PIXMAN_OP_OVER, argb.image, nullptr)));
    bench::print("solid fill", "pixman_fill", bench::compare([&] {
        rasterFillRect(screen.surface.get(), {0, 0, w, h}, 0x336699);
    }, [&] {
        pixman_fill(static_cast<uint32_t*>(screen.surface->buffer.pixels), screen.surface->buffer.pitch / 4, 16, 0, 0,
                    w, h, 0x3333);
    }));
    bench::print("8-bit coverage tinted (glyphs)", "pixman OVER, a8 mask", bench::compare([&] {
        rasterBlitTinted(screen.surface.get(), 0, 0, glyphs.surface.get(), 0xFF8040, 3);
    }, pixmanOp(PIXMAN_OP_OVER, inkSource, glyphs.image)));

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
