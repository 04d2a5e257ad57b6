/* The yardstick of the start-up benchmark: a bare SDL2 program that opens a
 * window of the game's size and presents one 240 x 320 frame,
 * enlarged twice, the way the game's display drivers do: a bitmap through
 * the window surface (a plain image, as the game keeps it, never through
 * GL), RGB565 (the default driver) or with "rgb555" RGB555 (driver=gdi).
 * Plain C, so that it loads SDL2 and what SDL2 needs and nothing else.
 *
 * usage: startup_bare [rgb555] */
#include <SDL.h>

#include <string.h>

enum { kWidth = 240, kHeight = 320, kScale = 2 };

static Uint16 frame[kWidth * kHeight];

int main(int argc, char** argv)
{
    const Uint32 format = argc > 1 && strcmp(argv[1], "rgb555") == 0 ? SDL_PIXELFORMAT_RGB555 : SDL_PIXELFORMAT_RGB565;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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
    SDL_Surface* bitmap = SDL_CreateRGBSurfaceWithFormatFrom(frame, kWidth, kHeight, 16, kWidth * 2, format);
    SDL_Surface* ws = SDL_GetWindowSurface(window);
    if (!bitmap || !ws) {
        return 1;
    }
    SDL_Surface* stage = SDL_ConvertSurfaceFormat(bitmap, ws->format->format, 0);
    SDL_BlitScaled(stage ? stage : bitmap, NULL, ws, &dst);
    SDL_UpdateWindowSurface(window);
    SDL_Quit();
    return 0;
}
