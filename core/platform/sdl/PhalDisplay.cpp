#include <algorithm>
#include <cstring>

#include "platform/DisplayKit.h"
#include "platform/Window.h"
#include "platform/sdl/WindowSurface.h"

namespace platform {

struct PhalDisplay::State {
    WindowState* win = nullptr;
    // What the game draws into while locked, and what was last handed to
    // the window (the back buffer's updated rectangles): both device-sized
    // RGB565.
    SDL_Surface* back = nullptr;
    SDL_Surface* front = nullptr;
    ScaledPresenter presenter;
    bool locked = false;
    SDL_Rect update {0, 0, 0, 0};

    ~State()
    {
        if (back)
            SDL_FreeSurface(back);
        if (front)
            SDL_FreeSurface(front);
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
    for (SDL_Surface** made : {&s->back, &s->front}) {
        *made = SDL_CreateRGBSurfaceWithFormat(0, params.width, params.height, 16, SDL_PIXELFORMAT_RGB565);
        if (!*made)
            return nullptr;
    }
    s->update = SDL_Rect {0, 0, params.width, params.height};
    // What the window shows is the front picture, placed as it is now (the
    // window may have gone full screen since the last frame).
    w.readBack = [s](std::vector<uint32_t>& out, int& width, int& height) {
        presentScaled(*s->win, s->front, s->presenter);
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
    const SDL_Rect& r = s_->update;
    const SDL_Surface* from = s_->back;
    SDL_Surface* to = s_->front;
    for (int y = r.y; y < r.y + r.h; ++y)
        std::memcpy(static_cast<uint8_t*>(to->pixels) + static_cast<ptrdiff_t>(y) * to->pitch + r.x * 2,
            static_cast<const uint8_t*>(from->pixels) + static_cast<ptrdiff_t>(y) * from->pitch + r.x * 2,
            static_cast<size_t>(r.w) * 2);
    presentScaled(*s_->win, s_->front, s_->presenter);
}

}  // namespace platform
