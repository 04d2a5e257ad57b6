// Times every row of the raster core's fast-path table, in the same run as the
// best peer for the same work where one exists, at a cache-resident and a
// memory-bound screen size: memcpy for same-format copies, pixman for format
// conversions, alpha compositing and coverage tints, SDL2's own blitters for
// indexed sources, colour keys (with and without RLE) and alpha modulation.
// Rows without a peer are timed alone. Solid fills are compared with pixman_fill.
// Then the indexed rows again at the size the game draws its board's cubes:
// one sprite a call, onto a screen, against SDL's blitter (and RLE when keyed).
// Each side is also run once from the same destination pixels, and a row whose
// peer leaves different pixels says where under its figures.
//
// Usage: bench_raster [text]  (only the rows whose name contains text)

#include "basalt/src/raster/Raster.h"
#include "basalt/src/raster/RasterIndexed.h"
#include "basalt/src/raster/RasterWorkers.h"
#include "bench/common/Compare.h"

#include <SDL.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

uint32_t gSeed = 12345;
uint32_t rnd()
{
    gSeed = gSeed * 1664525u + 1013904223u;
    return gSeed >> 8;
}

// How the yardsticks see a raster format: short name, pixman code, SDL format (0 when they have none).
struct FormatInfo {
    int32_t id;
    const char* name;
    pixman_format_code_t pixman;
    uint32_t sdl;
};

constexpr FormatInfo kFormatInfo[] = {
    {kRasterRgb565, "565", PIXMAN_r5g6b5, SDL_PIXELFORMAT_RGB565},
    {kRasterArgb8888, "ARGB", PIXMAN_a8r8g8b8, SDL_PIXELFORMAT_ARGB8888},
    {kRasterAlpha8, "A8", PIXMAN_a8, 0},
    {kRasterBgr888, "BGR888", PIXMAN_r8g8b8, SDL_PIXELFORMAT_BGR24},
    {kRasterIndex8, "I8", pixman_format_code_t(0), SDL_PIXELFORMAT_INDEX8},
    {kRasterRgb565Swapped, "565 swapped", pixman_format_code_t(0), 0},
    {kRasterRgba8888, "RGBA", PIXMAN_r8g8b8a8, SDL_PIXELFORMAT_RGBA8888},
    {kRasterRgb555, "555", PIXMAN_x1r5g5b5, SDL_PIXELFORMAT_RGB555},
};

const FormatInfo& infoOf(int32_t format)
{
    static const FormatInfo unknown {0, "?", pixman_format_code_t(0), 0};
    for (const FormatInfo& f : kFormatInfo)
        if (f.id == format)
            return f;
    return unknown;
}

// A raster surface with a pixman image and an SDL surface over the same pixels, where they have the format.
struct Pair {
    std::unique_ptr<RasterSurface> surface;
    pixman_image_t* image = nullptr;
    SDL_Surface* sdl = nullptr;

    Pair(int32_t format, int w, int h) : surface(std::make_unique<RasterSurface>(format, w, h))
    {
        const RasterBuffer& b = surface->buffer;
        const FormatInfo& f = infoOf(format);
        if (f.pixman)
            image = pixman_image_create_bits(f.pixman, w, h, static_cast<uint32_t*>(b.pixels), b.pitch);
        if (f.sdl) {
            sdl = SDL_CreateRGBSurfaceWithFormatFrom(b.pixels, w, h, SDL_BITSPERPIXEL(f.sdl), b.pitch, f.sdl);
            if (sdl)
                SDL_SetSurfaceBlendMode(sdl, SDL_BLENDMODE_NONE);
        }
    }
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;
    ~Pair()
    {
        if (image)
            pixman_image_unref(image);
        SDL_FreeSurface(sdl);
    }
    int32_t format() const { return surface->buffer.format; }
    uint8_t* row(int y) { return static_cast<uint8_t*>(surface->buffer.pixels) + y * surface->buffer.pitch; }

    // The same pixels seen by pixman in another format (an ARGB image read as opaque).
    pixman_image_t* imageAs(pixman_format_code_t code)
    {
        const RasterBuffer& b = surface->buffer;
        return pixman_image_create_bits(code, b.width, b.height, static_cast<uint32_t*>(b.pixels), b.pitch);
    }
};

// Pixel content shaped like game art. Keyed sources are sprites: runs of the key
// around opaque shapes. ARGB images are a third clear, a third opaque, a third
// edges; 8-bit coverage is glyphs, mostly empty or full with anti-aliased edges.
void fill(Pair& p, bool keyed)
{
    const RasterBuffer& b = p.surface->buffer;
    const int32_t format = p.format();
    const int bpp = format == kRasterRgb555 ? 2 : rasterBytesPerPixel(format);
    const uint32_t bits = bpp == 4 ? 0xFFFFFFFFu : (1u << (8 * bpp)) - 1;
    const uint32_t key = format == kRasterIndex8 ? 7 : rasterConvertColor(format, kRasterColorKey);
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            uint32_t v = rnd() & bits;
            if (format == kRasterArgb8888) {
                const uint32_t kind = keyed ? 1 : (x / 5 + y / 3) % 3;
                v = ((kind == 0 ? 0 : kind == 1 ? 255 : rnd() & 0xFF) << 24) | (rnd() & 0xFFFFFF);
            } else if (format == kRasterAlpha8) {
                const uint32_t cover = (x % 9 + y % 11) % 4;
                v = cover == 0 ? 255 : cover == 1 ? rnd() & 0xFF : 0;
            }
            if (keyed)
                v = ((x / 7 + y / 5) % 3) == 0 ? key : (v == key ? v ^ 1 : v);
            std::memcpy(p.row(y) + x * bpp, &v, static_cast<size_t>(bpp));
        }
    }
    if (RasterPalette* palette = b.palette) {
        SDL_Color colours[256];
        for (int i = 0; i < 256; ++i) {
            const uint32_t c = i == 7 ? 0xFF00FF : rnd() & 0xFFFFFF;
            palette->setColor(i, static_cast<int32_t>(c));
            colours[i] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255};
        }
        if (p.sdl)
            SDL_SetPaletteColors(p.sdl->format->palette, colours, 0, 256);
    }
}

// Our palettes hold 0x00RRGGBB, as the game's loaders make them, and a copy or
// key into a 32-bit destination writes the entries as they are; SDL writes its
// palette's alpha, so for those rows the peer's palette says alpha 0 too.
void peerPaletteAsOurs(SDL_Surface* source, int32_t destination)
{
    if (!source || !source->format->palette || destination != kRasterArgb8888)
        return;
    SDL_Palette* palette = source->format->palette;
    std::vector<SDL_Color> colours(palette->colors, palette->colors + palette->ncolors);
    for (SDL_Color& c : colours)
        c.a = 0;
    SDL_SetPaletteColors(palette, colours.data(), 0, palette->ncolors);
}

std::string nameOf(const RasterBlitPath& row)
{
    static const char* const operations[] = {"copy", "mask", "key", "tint", "alpha 128"};
    std::string name = operations[row.operation];
    name += std::string(" ") + infoOf(row.source).name + " > " + infoOf(row.destination).name;
    // Where the mask has the source's format, the source is timed as its own mask.
    if (row.operation == kRasterModeMask)
        name += std::string(" by ") + (row.mask == row.source ? "itself" : infoOf(row.mask).name);
    return name;
}

struct Peer {
    std::string name;
    std::function<void()> run;
};

// One row's surfaces, our call and the peers doing the same work.
struct RowBench {
    std::unique_ptr<Pair> source, mask, destination;
    std::unique_ptr<Pair> rleSource;  // the SDL key peer's RLE-encoded copy
    std::vector<pixman_image_t*> images;  // made here, released with the row
    RasterBlitRequest request;
    std::vector<Peer> peers;

    ~RowBench()
    {
        for (pixman_image_t* image : images)
            pixman_image_unref(image);
    }
    pixman_image_t* keep(pixman_image_t* image)
    {
        images.push_back(image);
        return image;
    }
};

void addMemcpyPeer(RowBench& b, int w, int h)
{
    Pair& s = *b.source;
    Pair& d = *b.destination;
    const size_t rowBytes = static_cast<size_t>(w) * rasterBytesPerPixel(s.format());
    // memcpy at its best: one call for the frame where the rows are packed.
    const bool packed = s.surface->buffer.pitch == static_cast<int>(rowBytes)
        && d.surface->buffer.pitch == static_cast<int>(rowBytes);
    b.peers.push_back({packed ? "memcpy (one frame)" : "memcpy (per row)", [&s, &d, rowBytes, packed, h] {
                           if (packed) {
                               std::memcpy(d.row(0), s.row(0), rowBytes * h);
                               return;
                           }
                           for (int y = 0; y < h; ++y)
                               std::memcpy(d.row(y), s.row(y), rowBytes);
                       }});
}

void addPixmanPeer(
    RowBench& b, const char* name, pixman_op_t op, pixman_image_t* source, pixman_image_t* mask, int w, int h)
{
    pixman_image_t* destination = b.destination->image;
    if (!source || !destination)
        return;
    b.peers.push_back({name, [=] { pixman_image_composite32(op, source, mask, destination, 0, 0, 0, 0, 0, 0, w, h); }});
}

void addSdlPeer(RowBench& b, const char* name, SDL_Surface* source)
{
    SDL_Surface* destination = b.destination->sdl;
    if (!source || !destination)
        return;
    b.peers.push_back({name, [=] {
                           if (SDL_BlitSurface(source, nullptr, destination, nullptr) != 0)
                               std::fprintf(stderr, "SDL_BlitSurface: %s\n", SDL_GetError());
                       }});
}

// The SDL key peers: the plain key and, on a copy of the sprite, the key with RLE.
void addSdlKeyPeers(RowBench& b, int w, int h)
{
    Pair& s = *b.source;
    if (!s.sdl || !b.destination->sdl)
        return;
    const uint32_t key = s.format() == kRasterIndex8 ? 7 : rasterConvertColor(s.format(), kRasterColorKey);
    SDL_SetColorKey(s.sdl, SDL_TRUE, key);
    addSdlPeer(b, "SDL_SetColorKey", s.sdl);
    // RLE encodes its own copy of the sprite at the first blit.
    b.rleSource = std::make_unique<Pair>(s.format(), w, h);
    SDL_Surface* rle = b.rleSource->sdl;
    for (int y = 0; y < h; ++y)
        std::memcpy(b.rleSource->row(y), s.row(y), static_cast<size_t>(s.surface->buffer.pitch));
    if (s.surface->buffer.palette)
        SDL_SetSurfacePalette(rle, s.sdl->format->palette);
    SDL_SetColorKey(rle, SDL_TRUE | SDL_RLEACCEL, key);
    addSdlPeer(b, "SDL_SetColorKey + RLE", rle);
}

void addPeers(RowBench& b, const RasterBlitPath& row, int w, int h)
{
    Pair& s = *b.source;
    if (row.operation == kRasterModeCopy || row.operation == kRasterModeKey)
        peerPaletteAsOurs(s.sdl, row.destination);
    switch (row.operation) {
    case kRasterModeCopy:
        if (row.source == row.destination)
            addMemcpyPeer(b, w, h);
        addPixmanPeer(b, "pixman SRC", PIXMAN_OP_SRC, s.image, nullptr, w, h);
        // Indexed sources meet SDL's blitter too; between indexed surfaces of one
        // palette it copies the indices as they are, as ours does.
        if (row.source == kRasterIndex8 && row.destination == kRasterIndex8 && b.destination->sdl)
            SDL_SetSurfacePalette(b.destination->sdl, s.sdl->format->palette);
        if (b.peers.empty() || row.source == kRasterIndex8)
            addSdlPeer(b, "SDL blit", s.sdl);
        break;
    case kRasterModeKey: addSdlKeyPeers(b, w, h); break;
    case kRasterModeAlpha:
        if (s.sdl) {
            SDL_SetSurfaceBlendMode(s.sdl, SDL_BLENDMODE_BLEND);
            SDL_SetSurfaceAlphaMod(s.sdl, 128);
        }
        addSdlPeer(b, "SDL alpha mod", s.sdl);
        if (s.image) {
            const pixman_color_t half {0, 0, 0, 0x8080};
            addPixmanPeer(
                b, "pixman OVER, mask", PIXMAN_OP_OVER, s.image, b.keep(pixman_image_create_solid_fill(&half)), w, h);
        }
        break;
    case kRasterModeTint: {
        // Our tint reads coverage from the alpha channel here, as pixman's mask does.
        const pixman_color_t ink {0xFFFF, 0x8080, 0x4040, 0xFFFF};
        if (s.image && PIXMAN_FORMAT_A(infoOf(row.source).pixman) > 0)
            addPixmanPeer(b, "pixman OVER, solid, mask", PIXMAN_OP_OVER, b.keep(pixman_image_create_solid_fill(&ink)),
                s.image, w, h);
        break;
    }
    case kRasterModeMask:
        if (row.source != kRasterArgb8888) {
            break;  // pixman has no weight read from a colour channel
        } else if (row.mask == row.source) {
            addPixmanPeer(b, "pixman OVER", PIXMAN_OP_OVER, s.image, nullptr, w, h);
        } else if (b.mask->image) {
            // Our weight is the mask's alone: pixman sees the source as opaque.
            addPixmanPeer(
                b, "pixman OVER, mask", PIXMAN_OP_OVER, b.keep(s.imageAs(PIXMAN_x8r8g8b8)), b.mask->image, w, h);
        }
        break;
    default: break;
    }
}

std::unique_ptr<RowBench> benchFor(const RasterBlitPath& row, int w, int h)
{
    auto b = std::make_unique<RowBench>();
    b->source = std::make_unique<Pair>(row.source, w, h);
    fill(*b->source, row.operation == kRasterModeKey);
    b->destination = std::make_unique<Pair>(row.destination, w, h);
    fill(*b->destination, false);
    RasterBlitRequest& r = b->request;
    r.mode = row.operation;
    r.destination = &b->destination->surface->buffer;
    r.source = &b->source->surface->buffer;
    r.useClip = 1;
    r.clip = b->destination->surface->clip;
    if (row.operation == kRasterModeKey)
        r.key = kRasterColorKey;
    if (row.operation == kRasterModeAlpha)
        r.alpha = 128;
    if (row.operation == kRasterModeTint) {
        r.color = 0xFF8040;
        r.channel = row.source == kRasterRgb565 ? 1 : 3;
    }
    if (row.operation == kRasterModeMask) {
        if (row.mask == row.source) {
            r.mask = r.source;
        } else {
            b->mask = std::make_unique<Pair>(row.mask, w, h);
            fill(*b->mask, false);
            r.mask = &b->mask->surface->buffer;
        }
    }
    addPeers(*b, row, w, h);
    return b;
}

// Where ours and the peer leave different pixels in the destination, each run
// once from the same pixels: "" when they agree, else the first difference.
std::string outputDiffers(Pair& destination, const std::function<void()>& ours, const std::function<void()>& peer)
{
    const RasterBuffer& b = destination.surface->buffer;
    const size_t bytes = static_cast<size_t>(b.pitch) * static_cast<size_t>(b.height);
    const auto* pixels = static_cast<uint8_t*>(b.pixels);
    const std::vector<uint8_t> before(pixels, pixels + bytes);
    ours();
    const std::vector<uint8_t> oursOut(pixels, pixels + bytes);
    std::memcpy(b.pixels, before.data(), bytes);
    peer();
    const std::vector<uint8_t> peerOut(pixels, pixels + bytes);
    std::memcpy(b.pixels, before.data(), bytes);
    const auto at = std::mismatch(oursOut.begin(), oursOut.end(), peerOut.begin());
    if (at.first == oursOut.end())
        return "";
    const size_t offset = static_cast<size_t>(at.first - oursOut.begin());
    char where[96];
    std::snprintf(where, sizeof where, "the peer's output differs at row %zu, byte %zu (%02x, %02x)",
        offset / static_cast<size_t>(b.pitch), offset % static_cast<size_t>(b.pitch), *at.first, *at.second);
    return where;
}

// Rounds of ours last 20 ms, or less where the peer is slow, so that a round of
// the peer stays under about 50 ms.
bench::Comparison compareRow(const std::function<void()>& ours, const std::function<void()>& peer)
{
    ours();
    peer();
    const double oursSeconds = bench::secondsOf(ours, 4);
    const double peerSeconds = bench::secondsOf(peer, 4);
    const double roundSeconds = peerSeconds > 0 ? std::clamp(0.05 * oursSeconds / peerSeconds, 0.001, 0.02) : 0.02;
    return bench::compare(ours, peer, 21, roundSeconds);
}

// Our side alone, for rows without a peer: best and median round, per call.
void printAlone(const std::string& what, const std::function<void()>& ours)
{
    int calls = 1;
    while (calls < (1 << 22) && bench::secondsOf(ours, calls) < 0.02)
        calls *= 2;
    std::vector<double> ms;
    for (int r = 0; r < 21; ++r)
        ms.push_back(bench::secondsOf(ours, calls) * 1e3 / calls);
    std::sort(ms.begin(), ms.end());
    std::printf("  %-32s ours %9.4f ms  (median %.4f ms; no peer)\n", what.c_str(), ms.front(), ms[ms.size() / 2]);
}

void runSize(int w, int h, const char* only)
{
    std::printf("%d x %d\n", w, h);
    for (const RasterBlitPath& row : rasterBlitPaths()) {
        const std::string name = nameOf(row);
        if (only && name.find(only) == std::string::npos)
            continue;
        auto b = benchFor(row, w, h);
        RasterBlitRequest request = b->request;
        auto ours = [&request] { rasterBlitDispatch(request); };
        if (b->peers.empty())
            printAlone(name, ours);
        for (const Peer& peer : b->peers) {
            bench::print(name.c_str(), peer.name.c_str(), compareRow(ours, peer.run));
            const std::string differs = outputDiffers(*b->destination, ours, peer.run);
            if (!differs.empty())
                std::printf("  %-32s %s\n", "", differs.c_str());
        }
    }

    if (only && std::string("solid fill").find(only) == std::string::npos)
        return;
    Pair screen(kRasterRgb565, w, h);
    bench::print("solid fill", "pixman_fill",
        bench::compare(
            [&] {
                rasterFillRect(screen.surface.get(), {0, 0, w, h}, 0x336699);
            },
            [&] {
                pixman_fill(static_cast<uint32_t*>(screen.surface->buffer.pixels), screen.surface->buffer.pitch / 4, 16,
                    0, 0, w, h, 0x3333);
            }));
}

// ---- Sprites: the board's cubes are 8-bit pictures of one cell (26 x 26 on a
// 240 x 320 screen, 52 x 52 on 480 x 640) drawn many times a frame. Each call
// draws one at the next place of a grid over the screen, as a frame draws the
// board; both sides walk the same places.

// A cube picture: a hexagon whose top face is a rhombus 0.351 of the cell high,
// its four corners the key (index 7).
void shapeCube(Pair& p)
{
    fill(p, false);
    const RasterBuffer& b = p.surface->buffer;
    const double half = b.width / 2.0, slope = 0.351 * b.height / half;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const double edge = slope * std::abs(x + 0.5 - half);
            uint8_t& index = p.row(y)[x];
            if (y + 0.5 < edge || y + 0.5 > b.height - edge)
                index = 7;
            else if (index == 7)
                index = 8;
        }
}

struct SpriteRow {
    const char* name;
    int32_t operation;
    int32_t destination;
};

// The screen places of a cell, in turn.
struct Places {
    int cell, across, count, next = 0;
    Places(int c, int w, int h) : cell(c), across(w / c), count((w / c) * (h / c)) {}
    SDL_Rect take()
    {
        const int at = next;
        next = (next + 1) % count;
        return {at % across * cell, at / across * cell, cell, cell};
    }
};

// As bench::print, in microseconds.
void printSprite(const std::string& what, const char* peerName, const bench::Comparison& c)
{
    std::printf("  %-32s ours %7.3f us  %-22s %7.3f us  ratio min %5.2f median %5.2f\n", what.c_str(), c.oursMs * 1e3,
        peerName, c.peerMs * 1e3, c.minRatio, c.medianRatio);
}

void runSprites(int cell, int w, int h, const char* only)
{
    static constexpr SpriteRow kRows[]
        = {{"copy", kRasterModeCopy, kRasterRgb565}, {"copy", kRasterModeCopy, kRasterArgb8888},
            {"key", kRasterModeKey, kRasterRgb565}, {"key", kRasterModeKey, kRasterArgb8888}};
    std::printf("%d x %d sprites onto %d x %d\n", cell, cell, w, h);
    for (const SpriteRow& row : kRows) {
        const std::string name = std::string(row.name) + " I8 > " + infoOf(row.destination).name + " sprite";
        if (only && name.find(only) == std::string::npos)
            continue;
        Pair sprite(kRasterIndex8, cell, cell);
        shapeCube(sprite);
        peerPaletteAsOurs(sprite.sdl, row.destination);
        Pair screen(row.destination, w, h);
        fill(screen, false);
        const bool keyed = row.operation == kRasterModeKey;
        auto ourDraw = [&](Places& places) {
            const SDL_Rect at = places.take();
            if (keyed)
                rasterBlitKeyed(screen.surface.get(), at.x, at.y, sprite.surface.get(), kRasterColorKey);
            else
                rasterBlit(screen.surface.get(), at.x, at.y, sprite.surface.get());
        };
        Places ourPlaces(cell, w, h);
        auto ours = [&] { ourDraw(ourPlaces); };
        auto sdlPeer = [&](const char* peerName, SDL_Surface* source) {
            auto peerDraw = [&](Places& places) {
                SDL_Rect at = places.take();
                if (SDL_BlitSurface(source, nullptr, screen.sdl, &at) != 0)
                    std::fprintf(stderr, "SDL_BlitSurface: %s\n", SDL_GetError());
            };
            Places places(cell, w, h);
            printSprite(name, peerName, compareRow(ours, [&] { peerDraw(places); }));
            // Each side once over every place of the grid, from the same screen.
            auto wholeGrid = [&](auto draw) {
                return [&, draw] {
                    Places grid(cell, w, h);
                    for (int i = 0; i < grid.count; ++i)
                        draw(grid);
                };
            };
            const std::string differs = outputDiffers(screen, wholeGrid(ourDraw), wholeGrid(peerDraw));
            if (!differs.empty())
                std::printf("  %-32s %s\n", "", differs.c_str());
        };
        if (!keyed) {
            sdlPeer("SDL blit", sprite.sdl);
            continue;
        }
        SDL_SetColorKey(sprite.sdl, SDL_TRUE, 7);
        sdlPeer("SDL_SetColorKey", sprite.sdl);
        Pair rle(kRasterIndex8, cell, cell);
        for (int y = 0; y < cell; ++y)
            std::memcpy(rle.row(y), sprite.row(y), static_cast<size_t>(cell));
        SDL_SetSurfacePalette(rle.sdl, sprite.sdl->format->palette);
        SDL_SetColorKey(rle.sdl, SDL_TRUE | SDL_RLEACCEL, 7);
        sdlPeer("SDL_SetColorKey + RLE", rle.sdl);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const char* only = argc > 1 ? argv[1] : nullptr;
    std::printf("indexed-source kernels: %s\n", rasterIndexKernels().name);
    runSize(240, 320, only);
    runSize(480, 640, only);
    runSprites(26, 240, 320, only);
    runSprites(52, 480, 640, only);
    return 0;
}
