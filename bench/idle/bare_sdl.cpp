// The yardstick of the idle benchmark: a bare SDL2 program that presents the
// same frames the program does with driver=gdi (a 240 x 320 RGB555 picture,
// enlarged twice into the window surface) on the same 42 ms schedule, and
// sleeps in SDL's event wait between frames.
//
// usage: idle_bare SECONDS
#include <SDL.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return 1;
    }
    const int w = 240, h = 320, scale = 2, frameMs = 42;
    SDL_Window* window = SDL_CreateWindow("idle", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * scale,
                                          h * scale, SDL_WINDOW_HIDDEN);
    if (!window) {
        return 1;
    }
    SDL_ShowWindow(window);
    SDL_Surface* bitmap = SDL_CreateRGBSurfaceWithFormat(0, w, h, 16, SDL_PIXELFORMAT_RGB555);
    SDL_Surface* stage = nullptr;
    const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(seconds) * 1000;
    Uint64 next = SDL_GetTicks64();
    for (;;) {
        const Uint64 now = SDL_GetTicks64();
        if (now >= end) {
            break;
        }
        if (now >= next) {
            next += frameMs;
            SDL_Surface* ws = SDL_GetWindowSurface(window);
            if (ws && ws->format->format != bitmap->format->format && !stage) {
                stage = SDL_CreateRGBSurfaceWithFormat(0, w, h, ws->format->BitsPerPixel, ws->format->format);
            }
            if (ws) {
                SDL_Surface* src = bitmap;
                if (stage) {
                    SDL_BlitSurface(bitmap, nullptr, stage, nullptr);
                    src = stage;
                }
                SDL_Rect dst{0, 0, w * scale, h * scale};
                SDL_BlitScaled(src, nullptr, ws, &dst);
                SDL_UpdateWindowSurface(window);
            }
        }
        SDL_Event e;
        const Uint64 t = SDL_GetTicks64();
        if (SDL_WaitEventTimeout(&e, next > t ? static_cast<int>(next - t) : 0) && e.type == SDL_QUIT) {
            break;
        }
    }
    if (stage) {
        SDL_FreeSurface(stage);
    }
    SDL_FreeSurface(bitmap);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
