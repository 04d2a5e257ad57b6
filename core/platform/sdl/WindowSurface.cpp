/*
 * Shows a device-sized picture in the SDL window while sending only the rows that changed.
 * presentScaled brings the stored picture up to date from the new frame, finds the band of rows
 * that differ, and copies that band, scaled, to the window surface. The stored picture changes
 * before the window is reached, so a later failure clears shownOn, which makes the next frame go
 * out whole. readWindowSurface goes the other way and reads back what the surface holds.
 */
#include "platform/sdl/WindowSurface.h"

#include <cstring>

#include "platform/sdl/DisplayLoss.h"

namespace platform {

ScaledPresenter::~ScaledPresenter()
{
    // shownOn is not freed here: it is the window's own surface, which belongs to SDL.
    if (shown)
        SDL_FreeSurface(shown);
    if (stage)
        SDL_FreeSurface(stage);
}

namespace {

const uint8_t* rowOf(const SDL_Surface* s, int y)
{
    return static_cast<const uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch;
}

// The band of rows [top, bottom) of part where src differs from the picture
// shown (empty when nothing does), and the picture updated to src there.
void takeChanged(const SDL_Surface* src, const SDL_Rect& part, SDL_Surface* shown, int& top, int& bottom)
{
    // Offset and length are in bytes and serve both surfaces, so src and shown must share size and
    // format, which pictureFor ensures. With part.x 10 and 4 bytes per pixel, comparison starts 40
    // bytes into the row.
    const size_t offset = static_cast<size_t>(part.x) * src->format->BytesPerPixel;
    const size_t bytes = static_cast<size_t>(part.w) * src->format->BytesPerPixel;
    auto* to = static_cast<uint8_t*>(shown->pixels) + offset;
    const auto differs = [&](int y) {
        return std::memcmp(to + static_cast<ptrdiff_t>(y) * shown->pitch, rowOf(src, y) + offset, bytes) != 0;
    };
    top = part.y;
    bottom = part.y + part.h;
    // If only rows 12 and 15 differ, top stops at 12 and bottom at 16; the equal rows between them
    // are copied too. If none differ, top reaches bottom and the band is empty.
    while (top < bottom && !differs(top))
        ++top;
    while (bottom > top && !differs(bottom - 1))
        --bottom;
    for (int y = top; y < bottom; ++y)
        std::memcpy(to + static_cast<ptrdiff_t>(y) * shown->pitch, rowOf(src, y) + offset, bytes);
}

// The picture shown, made (black) for src's size and format where it has
// none of them yet; false when it cannot be made.
bool pictureFor(const SDL_Surface* src, ScaledPresenter& p)
{
    if (p.shown && p.shown->w == src->w && p.shown->h == src->h && p.shown->format->format == src->format->format)
        return true;
    if (p.shown)
        SDL_FreeSurface(p.shown);
    p.shown = SDL_CreateRGBSurfaceWithFormat(0, src->w, src->h, src->format->BitsPerPixel, src->format->format);
    // A new picture has nothing in common with what the window shows, so the next present must be
    // a whole one.
    p.shownOn = nullptr;
    return p.shown != nullptr;
}

}  // namespace

void presentScaled(WindowState& w, const SDL_Surface* src, const SDL_Rect& take, ScaledPresenter& p)
{
    if (displayLostNow() || !src || !pictureFor(src, p))
        return;
    int top = 0, bottom = 0;
    const SDL_Rect whole = wholeOf(src);
    if (SDL_Rect part {}; SDL_IntersectRect(&take, &whole, &part))
        takeChanged(src, part, p.shown, top, bottom);
    SDL_Surface* ws = SDL_GetWindowSurface(w.window);
    if (!ws) {
        // The changes are already in p.shown, so the next comparison would not find them again.
        // Forgetting the surface forces a whole copy instead.
        p.shownOn = nullptr;
        return;
    }
    const ScreenPlacement place = placementIn(w, ws->w, ws->h);
    // The size is compared as well as the pointer, since a new surface may get the address of the
    // old one.
    const bool all
        = w.repaint || p.shownOn != ws || p.shownWidth != ws->w || p.shownHeight != ws->h || !(p.shownAt == place);
    w.repaint = false;
    p.shownOn = ws;
    p.shownWidth = ws->w;
    p.shownHeight = ws->h;
    p.shownAt = place;
    if (all) {
        top = 0;
        bottom = src->h;
    }
    if (top == bottom)
        return;
    // Around the screen (full screen) the window is black.
    if (all && (SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN) != 0)
        SDL_FillRect(ws, nullptr, SDL_MapRGB(ws->format, 0, 0, 0));
    SDL_Surface* const shown = p.shown;
    SDL_Rect band {0, top, src->w, bottom - top};
    // With scale 2, place.top 20 and rows 12 to 15, the band lands at y 20 + 12 * 2 = 44 and is 8
    // high.
    SDL_Rect dst {place.left, place.top + top * place.scale, src->w * place.scale, (bottom - top) * place.scale};
    if (place.scale == 1) {
        // SDL writes the clipped rectangle back into the one it is given, so a copy is passed and
        // dst stays whole for the update below.
        SDL_Rect at = dst;
        SDL_BlitSurface(shown, &band, ws, &at);
    } else {
        // Convert first, then stretch within one format: SDL's stretch of equal
        // formats is a plain nearest-pixel copy, so each pixel becomes a block.
        SDL_Surface* from = shown;
        if (shown->format->format != ws->format->format) {
            // A reference, so a stage made here is kept in p for later frames and freed by its
            // destructor.
            SDL_Surface*& stage = p.stage;
            if (stage && (stage->w != src->w || stage->h != src->h || stage->format->format != ws->format->format)) {
                SDL_FreeSurface(stage);
                stage = nullptr;
            }
            if (!stage)
                stage = SDL_CreateRGBSurfaceWithFormat(0, src->w, src->h, ws->format->BitsPerPixel, ws->format->format);
            if (!stage) {
                p.shownOn = nullptr;
                return;
            }
            SDL_Rect at = band;
            SDL_BlitSurface(shown, &band, stage, &at);
            from = stage;
        }
        SDL_Rect to = dst;
        SDL_BlitScaled(from, &band, ws, &to);
    }
    const SDL_Rect window {0, 0, ws->w, ws->h};
    // A whole present also sends the black border; otherwise only the band goes, clipped to the
    // surface.
    if (all)
        SDL_UpdateWindowSurface(w.window);
    else if (SDL_IntersectRect(&dst, &window, &dst))
        SDL_UpdateWindowSurfaceRects(w.window, &dst, 1);
}

// Without a surface the outputs stay untouched. If the conversion fails, they are already resized
// and the result is false.
bool readWindowSurface(WindowState& w, std::vector<uint32_t>& out, int& width, int& height)
{
    SDL_Surface* ws = SDL_GetWindowSurface(w.window);
    if (!ws)
        return false;
    width = ws->w;
    height = ws->h;
    out.assign(static_cast<size_t>(width) * height, 0);
    return SDL_ConvertPixels(
               width, height, ws->format->format, ws->pixels, ws->pitch, SDL_PIXELFORMAT_RGB888, out.data(), width * 4)
        == 0;
}

}  // namespace platform
