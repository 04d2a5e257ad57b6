/*
 * Provides a 16-bit RGB555 surface to draw into and presents the whole of it to the window on each
 * copy. While it lives, the window's readBack reads the window surface; the destructor clears that
 * through the window state, so the window must outlive the section.
 */
#include "platform/DisplayKit.h"
#include "platform/Window.h"
#include "platform/sdl/WindowSurface.h"

namespace platform {

struct DibSection::State {
    WindowState* win = nullptr;
    SDL_Surface* bitmap = nullptr;
    ScaledPresenter presenter;
};

std::unique_ptr<DibSection> DibSection::create(Window& window, int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    std::unique_ptr<DibSection> d(new DibSection());
    d->s_ = std::make_unique<State>();
    d->s_->win = &windowState(window);
    d->s_->bitmap = SDL_CreateRGBSurfaceWithFormat(0, width, height, 16, SDL_PIXELFORMAT_RGB555);
    if (!d->s_->bitmap)
        return nullptr;
    WindowState* w = d->s_->win;
    w->readBack = [w](std::vector<uint32_t>& out, int& ow, int& oh) { return readWindowSurface(*w, out, ow, oh); };
    return d;
}

DibSection::~DibSection()
{
    if (!s_)
        return;
    // Without a bitmap, create never set readBack, so the window's is left as it was.
    if (s_->bitmap) {
        s_->win->readBack = nullptr;
        SDL_FreeSurface(s_->bitmap);
    }
}

PixelBuffer DibSection::pixels() const
{
    return PixelBuffer {s_->bitmap->w, s_->bitmap->h, s_->bitmap->pitch, s_->bitmap->pixels};
}

void DibSection::copyToWindow()
{
    presentScaled(*s_->win, s_->bitmap, wholeOf(s_->bitmap), s_->presenter);
}

}  // namespace platform
