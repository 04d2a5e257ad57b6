#include "platform/sdl/WindowSurface.h"

namespace platform {

void presentScaled(WindowState& w, SDL_Surface* src, SDL_Surface*& stage)
{
    SDL_Surface* ws = SDL_GetWindowSurface(w.window);
    if (!ws || !src)
        return;
    if (w.scale == 1) {
        SDL_Rect at {0, 0, src->w, src->h};
        SDL_BlitSurface(src, nullptr, ws, &at);
    } else {
        // Convert first, then stretch within one format: SDL's stretch of equal
        // formats is a plain nearest-pixel copy, so each pixel becomes a block.
        if (src->format->format == ws->format->format) {
            SDL_Rect dst {0, 0, src->w * w.scale, src->h * w.scale};
            SDL_BlitScaled(src, nullptr, ws, &dst);
        } else {
            if (stage && (stage->w != src->w || stage->h != src->h || stage->format->format != ws->format->format)) {
                SDL_FreeSurface(stage);
                stage = nullptr;
            }
            if (!stage)
                stage = SDL_CreateRGBSurfaceWithFormat(0, src->w, src->h, ws->format->BitsPerPixel, ws->format->format);
            if (!stage)
                return;
            SDL_BlitSurface(src, nullptr, stage, nullptr);
            SDL_Rect dst {0, 0, src->w * w.scale, src->h * w.scale};
            SDL_BlitScaled(stage, nullptr, ws, &dst);
        }
    }
    SDL_UpdateWindowSurface(w.window);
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
