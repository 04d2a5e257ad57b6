/* The yardstick of the start-up benchmark: a bare SDL2 program that opens a
 * window of the game's size and presents one 240 x 320 frame,
 * enlarged twice, the way the game's display drivers do: through a
 * renderer and a streaming texture (the default driver), or with "surface"
 * as an RGB555 bitmap through the window surface (driver=gdi). Plain C, so
 * that it loads SDL2 and what SDL2 needs and nothing else.
 *
 * usage: startup_bare [surface] */
#include <SDL.h>

#include <string.h>

enum { kWidth = 240, kHeight = 320, kScale = 2 };

static Uint16 frame[kWidth * kHeight];

int main(int argc, char** argv)
{
    const int surface = argc > 1 && strcmp(argv[1], "surface") == 0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("startup", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth * kScale,
        kHeight * kScale, SDL_WINDOW_HIDDEN);
    if (!window) {
        return 1;
    }
    SDL_ShowWindow(window);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        frame[i] = 0xFFFF;
    }
    SDL_Rect dst = {0, 0, kWidth * kScale, kHeight * kScale};
    if (surface) {
        SDL_Surface* bitmap
            = SDL_CreateRGBSurfaceWithFormatFrom(frame, kWidth, kHeight, 16, kWidth * 2, SDL_PIXELFORMAT_RGB555);
        SDL_Surface* ws = SDL_GetWindowSurface(window);
        if (!bitmap || !ws) {
            return 1;
        }
        SDL_Surface* stage = SDL_ConvertSurfaceFormat(bitmap, ws->format->format, 0);
        SDL_BlitScaled(stage ? stage : bitmap, NULL, ws, &dst);
        SDL_UpdateWindowSurface(window);
    } else {
        SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
        if (!renderer) {
            renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        }
        SDL_Texture* texture = renderer
            ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
            : NULL;
        if (!texture) {
            return 1;
        }
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
        SDL_UpdateTexture(texture, NULL, frame, kWidth * 2);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, NULL, &dst);
        SDL_RenderPresent(renderer);
    }
    SDL_Quit();
    return 0;
}
