// An animation frame of ten colour-keyed 32 x 32 parts drawn 1,000 times on a
// 240 x 320 RGB565 screen through the image set, against SDL2's colour-keyed
// SDL_BlitSurface of the same rectangles from the same atlas pixels: once
// plain and once with SDL's run-length encoding of the keyed atlas, its
// fastest keyed path. Both must draw the same pixels. Rounds alternate, the
// side going first changing every round, and are timed by the thread's
// processor time. Prints milliseconds per 1,000 frames of each and the ratio
// (image set / SDL), minimum and median over the rounds; goal: median <= 1.0.
#include "basalt/src/razterizer/microedition/lcdui/DImageFactoryRaz.h"
#include "basalt/src/razterizer/microedition/lcdui/DImageRaz.h"
#include "src/gamelib/ImageManager.h"
#include "tests/support/ImageWriters.h"
#include "tests/support/MemoryArchive.h"
#include "bench/common/Compare.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kParts = 10, kTile = 32, kFrames = 1000, kRounds = 21;

// Ten tiles side by side, each a disc of its own colour on the transparent
// palette entry, which the decoder turns into the colour key.
std::vector<uint8_t> atlasPng()
{
    testimg::PngFixture f;
    f.width = kTile * kParts;
    f.height = kTile;
    f.colourType = PNG_COLOR_TYPE_PALETTE;
    f.palette.push_back(0xFF00FF);
    f.trnsAlpha.push_back(0);
    for (int i = 0; i < kParts; ++i) {
        f.palette.push_back(0x204080u + static_cast<uint32_t>(i) * 0x151007u);
    }
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            const int dx = x % kTile - kTile / 2, dy = y - kTile / 2;
            const bool inside = dx * dx + dy * dy < (kTile / 2) * (kTile / 2);
            f.rows.push_back(static_cast<uint8_t>(inside ? 1 + x / kTile : 0));
        }
    }
    return testimg::writePng(f);
}

struct Writer {
    std::vector<uint8_t> out;
    void s16(int v)
    {
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    }
};

// Ten frame rectangles and one animation of one frame placing them across the screen.
std::vector<uint8_t> setFile(std::vector<SDL_Rect>& places)
{
    Writer w;
    w.s16(kParts);
    for (int i = 0; i < kParts; ++i) {
        w.s16(i * kTile);
        w.s16(0);
        w.s16(kTile);
        w.s16(kTile);
    }
    w.s16(1);
    w.s16(1);
    w.s16(kParts);
    for (int i = 0; i < kParts; ++i) {
        const int x = (i * 53) % (240 - kTile), y = (i * 71) % (320 - kTile);
        places.push_back(SDL_Rect {x, y, kTile, kTile});
        w.s16(x);
        w.s16(y);
        w.s16(i);
        w.out.push_back(0);
    }
    w.out.push_back(0);
    return w.out;
}

// Whether the two screens hold the same pixels; names the first that differs.
bool samePixels(const RasterSurface* ours, const SDL_Surface* sdl, const char* peer)
{
    for (int y = 0; y < 320; ++y) {
        const auto* a = static_cast<const uint8_t*>(ours->buffer.pixels) + y * ours->buffer.pitch;
        const auto* b = static_cast<const uint8_t*>(sdl->pixels) + y * sdl->pitch;
        if (std::memcmp(a, b, 240 * 2) != 0) {
            int x = 0;
            while (std::memcmp(a + x * 2, b + x * 2, 2) == 0) {
                ++x;
            }
            uint16_t pa, pb;
            std::memcpy(&pa, a + x * 2, 2);
            std::memcpy(&pb, b + x * 2, 2);
            std::printf(
                "imageset: the image set and %s drew different pixels at %d,%d (%04x, %04x)\n", peer, x, y, pa, pb);
            return false;
        }
    }
    return true;
}

}  // namespace

int main()
{
    installRasterImageFactory();
    std::vector<SDL_Rect> places;
    DRef<testsupport::MemoryArchive> archive(new testsupport::MemoryArchive());
    archive->put("bench.png", atlasPng());
    archive->put("bench.bin", setFile(places));
    setCurrentArchive(archive);
    DRef<ImageManager> set(new ImageManager());
    set->load(DString::fromLiteral(u"bench"), false);

    DRef<DImage> screen = DImage::createMutableImage(240, 320);
    DRef<DGraphics> g = screen->getGraphics();
    RasterSurface* atlas = DImageRaz::surfaceOf(set->atlas.get());
    RasterSurface* target = DImageRaz::surfaceOf(screen.get());
    if (atlas->format() != kRasterRgb565 || target->format() != kRasterRgb565) {
        std::printf("imageset: atlas or screen is not RGB565\n");
        return 1;
    }
    SDL_Surface* sdlAtlas = SDL_CreateRGBSurfaceWithFormatFrom(
        atlas->buffer.pixels, atlas->width(), atlas->height(), 16, atlas->buffer.pitch, SDL_PIXELFORMAT_RGB565);
    SDL_SetColorKey(sdlAtlas, SDL_TRUE, SDL_MapRGB(sdlAtlas->format, 0xFF, 0x00, 0xFF));
    // RLE encodes its own copy of the atlas at the first blit.
    SDL_Surface* rleAtlas = SDL_ConvertSurface(sdlAtlas, sdlAtlas->format, 0);
    SDL_SetColorKey(rleAtlas, SDL_TRUE | SDL_RLEACCEL, SDL_MapRGB(rleAtlas->format, 0xFF, 0x00, 0xFF));
    SDL_Surface* sdlScreen = SDL_CreateRGBSurfaceWithFormat(0, 240, 320, 16, SDL_PIXELFORMAT_RGB565);

    auto ours = [&] {
        for (int i = 0; i < kFrames; ++i) {
            set->drawAnimation(g, 0, 0, 0, 0, -1, false, -1);
        }
    };
    auto sdlWith = [&](SDL_Surface* from) {
        return [&, from] {
            for (int i = 0; i < kFrames; ++i) {
                for (int p = 0; p < kParts; ++p) {
                    SDL_Rect part {p * kTile, 0, kTile, kTile};
                    SDL_Rect to = places[static_cast<size_t>(p)];
                    SDL_BlitSurface(from, &part, sdlScreen, &to);
                }
            }
        };
    };
    // Both must draw the same pixels, or the figures compare nothing.
    g->setColor(0);
    g->fillRect(0, 0, 240, 320);
    ours();
    for (auto [peer, name] : {std::pair {sdlAtlas, "SDL colour key"}, std::pair {rleAtlas, "SDL colour key + RLE"}}) {
        SDL_FillRect(sdlScreen, nullptr, 0);
        sdlWith(peer)();
        if (!samePixels(target, sdlScreen, name)) {
            return 1;
        }
    }
    if (!(rleAtlas->flags & SDL_RLEACCEL)) {
        std::printf("imageset: SDL kept the atlas unencoded: the RLE figure is the plain key's\n");
    }
    std::printf(
        "imageset: %d frames of %d colour-keyed %dx%d parts on 240x320 RGB565\n", kFrames, kParts, kTile, kTile);
    bool met = true;
    for (auto [peer, name] : {std::pair {sdlAtlas, "SDL colour key"}, std::pair {rleAtlas, "SDL colour key + RLE"}}) {
        const bench::Comparison c = bench::compare(ours, sdlWith(peer), kRounds, 0.02);
        std::printf("  image set %8.3f ms   %-22s %8.3f ms   ratio min %.3f median %.3f\n", c.oursMs, name, c.peerMs,
            c.minRatio, c.medianRatio);
        met = met && c.medianRatio <= 1.0;
    }
    std::printf("  goal (median ratio <= 1.0 against both) %s\n", met ? "met" : "NOT met");
    SDL_FreeSurface(rleAtlas);
    SDL_FreeSurface(sdlAtlas);
    SDL_FreeSurface(sdlScreen);
    setCurrentArchive(nullptr);
    return 0;
}
