/* Preloaded into a program to end it right after the first frame it
 * presents to its window surface, whole or in part: what the start-up
 * benchmark measures is the cost up to that point. The process ends
 * without its exit handlers, so that no teardown is counted either. */
#define _GNU_SOURCE
#include <SDL.h>

#include <dlfcn.h>
#include <unistd.h>

int SDL_UpdateWindowSurface(SDL_Window* window)
{
    int (*real)(SDL_Window*) = (int (*)(SDL_Window*))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    real(window);
    _exit(0);
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count)
{
    int (*real)(SDL_Window*, const SDL_Rect*, int)
        = (int (*)(SDL_Window*, const SDL_Rect*, int))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
    real(window, rects, count);
    _exit(0);
}
