#include "platform/sdl/WindowSurface.h"

#include <cstring>

#include "platform/sdl/DisplayLoss.h"

namespace platform {

ScaledPresenter::~ScaledPresenter()
{
    if (stage)
        SDL_FreeSurface(stage);
}

namespace {

const uint8_t* rowOf(const SDL_Surface* s, int y)
{
    return static_cast<const uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch;
}

// The band of rows [top, bottom) where src differs from the picture last
// shown (empty when nothing does), and the picture updated to src there.
void changedRows(SDL_Surface* src, std::vector<uint8_t>& shown, bool all, int& top, int& bottom)
{
    const size_t rowBytes = static_cast<size_t>(src->w) * src->format->BytesPerPixel;
    const auto at = [&](int y) { return shown.data() + rowBytes * static_cast<size_t>(y); };
    if (all || shown.size() != rowBytes * static_cast<size_t>(src->h)) {
        shown.resize(rowBytes * static_cast<size_t>(src->h));
        top = 0;
        bottom = src->h;
    } else {
        top = 0;
        while (top < src->h && std::memcmp(at(top), rowOf(src, top), rowBytes) == 0)
            ++top;
        bottom = src->h;
        while (bottom > top && std::memcmp(at(bottom - 1), rowOf(src, bottom - 1), rowBytes) == 0)
            --bottom;
    }
    for (int y = top; y < bottom; ++y)
        std::memcpy(at(y), rowOf(src, y), rowBytes);
}

}  // namespace

void presentScaled(WindowState& w, SDL_Surface* src, ScaledPresenter& p)
{
    if (displayLostNow())
        return;
    SDL_Surface* ws = SDL_GetWindowSurface(w.window);
    if (!ws || !src)
        return;
    const ScreenPlacement place = placementIn(w, ws->w, ws->h);
    const bool all
        = w.repaint || p.shownOn != ws || p.shownWidth != ws->w || p.shownHeight != ws->h || !(p.shownAt == place);
    int top = 0, bottom = 0;
    changedRows(src, p.shown, all, top, bottom);
    w.repaint = false;
    p.shownOn = ws;
    p.shownWidth = ws->w;
    p.shownHeight = ws->h;
    p.shownAt = place;
    if (top == bottom)
        return;
    // Around the screen (full screen) the window is black.
    if (all && (SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN) != 0)
        SDL_FillRect(ws, nullptr, SDL_MapRGB(ws->format, 0, 0, 0));
    SDL_Rect band {0, top, src->w, bottom - top};
    SDL_Rect dst {place.left, place.top + top * place.scale, src->w * place.scale, (bottom - top) * place.scale};
    if (place.scale == 1) {
        SDL_Rect at = dst;
        SDL_BlitSurface(src, &band, ws, &at);
    } else {
        // Convert first, then stretch within one format: SDL's stretch of equal
        // formats is a plain nearest-pixel copy, so each pixel becomes a block.
        SDL_Surface* from = src;
        if (src->format->format != ws->format->format) {
            SDL_Surface*& stage = p.stage;
            if (stage && (stage->w != src->w || stage->h != src->h || stage->format->format != ws->format->format)) {
                SDL_FreeSurface(stage);
                stage = nullptr;
            }
            if (!stage)
                stage = SDL_CreateRGBSurfaceWithFormat(0, src->w, src->h, ws->format->BitsPerPixel, ws->format->format);
            if (!stage) {
                p.shown.clear();
                return;
            }
            SDL_Rect at = band;
            SDL_BlitSurface(src, &band, stage, &at);
            from = stage;
        }
        SDL_Rect to = dst;
        SDL_BlitScaled(from, &band, ws, &to);
    }
    const SDL_Rect whole {0, 0, ws->w, ws->h};
    if (all)
        SDL_UpdateWindowSurface(w.window);
    else if (SDL_IntersectRect(&dst, &whole, &dst))
        SDL_UpdateWindowSurfaceRects(w.window, &dst, 1);
}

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
