#include <algorithm>

#include "platform/DisplayKit.h"
#include "platform/Window.h"
#include "platform/sdl/WindowSurface.h"

namespace platform {

struct PhalDisplay::State {
    WindowState* win = nullptr;
    // What the game draws into while locked (device-sized RGB565); the
    // presenter keeps what was last handed to the window, the back buffer's
    // updated rectangles.
    SDL_Surface* back = nullptr;
    ScaledPresenter presenter;
    bool locked = false;
    SDL_Rect update {0, 0, 0, 0};

    ~State()
    {
        if (back)
            SDL_FreeSurface(back);
    }
};

std::unique_ptr<PhalDisplay> PhalDisplay::create(Window& window, PhalParameters& params)
{
    WindowState& w = windowState(window);
    if (w.kitOpen)
        return nullptr;  // one kit display per window
    if (params.width <= 0 || params.width > w.screenWidth)
        params.width = w.screenWidth;
    if (params.height <= 0 || params.height > w.screenHeight)
        params.height = w.screenHeight;
    // The virtual screen is already in its current orientation.
    params.orientation = 0;

    std::unique_ptr<PhalDisplay> d(new PhalDisplay());
    d->s_ = std::make_unique<State>();
    State* s = d->s_.get();
    s->win = &w;
    w.kitOpen = true;
    d->params_ = params;
    // Shown through the window's surface, as the other back ends are (never
    // through GL: Window.cpp).
    s->back = SDL_CreateRGBSurfaceWithFormat(0, params.width, params.height, 16, SDL_PIXELFORMAT_RGB565);
    if (!s->back)
        return nullptr;
    s->update = wholeOf(s->back);
    // What the window shows is the picture last handed to it, placed as it
    // is now (the window may have gone full screen since the last frame).
    w.readBack = [s](std::vector<uint32_t>& out, int& width, int& height) {
        presentScaled(*s->win, s->back, SDL_Rect {}, s->presenter);
        return readWindowSurface(*s->win, out, width, height);
    };
    return d;
}

PhalDisplay::~PhalDisplay()
{
    if (!s_)
        return;
    s_->win->readBack = nullptr;
    s_->win->kitOpen = false;
}

bool PhalDisplay::lock()
{
    s_->locked = true;
    return true;
}

PixelBuffer PhalDisplay::backBuffer() const
{
    if (!s_->locked)
        return {};
    return PixelBuffer {params_.width, params_.height, s_->back->pitch, s_->back->pixels};
}

void PhalDisplay::update(int left, int top, int right, int bottom)
{
    left = std::clamp(left, 0, params_.width);
    right = std::clamp(right, left, params_.width);
    top = std::clamp(top, 0, params_.height);
    bottom = std::clamp(bottom, top, params_.height);
    s_->update = SDL_Rect {left, top, right - left, bottom - top};
}

void PhalDisplay::unlock()
{
    if (!s_->locked)
        return;
    s_->locked = false;
    presentScaled(*s_->win, s_->back, s_->update, s_->presenter);
}

}  // namespace platform
