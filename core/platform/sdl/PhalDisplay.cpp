#include <algorithm>
#include <new>

#include "platform/DisplayKit.h"
#include "platform/Window.h"
#include "platform/sdl/DisplayLoss.h"
#include "platform/sdl/WindowState.h"

namespace platform {

struct PhalDisplay::State {
    WindowState* win = nullptr;
    SDL_Texture* texture = nullptr;
    std::vector<uint16_t> back;
    bool locked = false;
    SDL_Rect update {0, 0, 0, 0};

    void draw()
    {
        int outWidth = 0, outHeight = 0;
        SDL_GetRendererOutputSize(win->renderer, &outWidth, &outHeight);
        const ScreenPlacement at = placementIn(*win, outWidth, outHeight);
        SDL_Rect dst {at.left, at.top, 0, 0};
        SDL_QueryTexture(texture, nullptr, nullptr, &dst.w, &dst.h);
        dst.w *= at.scale;
        dst.h *= at.scale;
        SDL_SetRenderDrawColor(win->renderer, 0, 0, 0, 255);
        SDL_RenderClear(win->renderer);
        SDL_RenderCopy(win->renderer, texture, nullptr, &dst);
    }
};

std::unique_ptr<PhalDisplay> PhalDisplay::create(Window& window, PhalParameters& params)
{
    WindowState& w = windowState(window);
    if (w.renderer)
        return nullptr;  // one kit display per window
    if (params.width <= 0 || params.width > w.screenWidth)
        params.width = w.screenWidth;
    if (params.height <= 0 || params.height > w.screenHeight)
        params.height = w.screenHeight;
    // The virtual screen is already in its current orientation.
    params.orientation = 0;

    std::unique_ptr<PhalDisplay> d(new PhalDisplay());
    d->s_ = std::make_unique<State>();
    d->s_->win = &w;
    d->params_ = params;
    try {
        d->s_->back.assign(static_cast<size_t>(params.width) * params.height, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    w.renderer = SDL_CreateRenderer(w.window, -1, 0);
    if (!w.renderer)
        w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
    if (!w.renderer)
        return nullptr;
    d->s_->texture = SDL_CreateTexture(
        w.renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, params.width, params.height);
    if (!d->s_->texture) {
        SDL_DestroyRenderer(w.renderer);
        w.renderer = nullptr;
        return nullptr;
    }
    SDL_SetTextureScaleMode(d->s_->texture, SDL_ScaleModeNearest);
    d->s_->update = SDL_Rect {0, 0, params.width, params.height};
    State* s = d->s_.get();
    w.readBack = [s](std::vector<uint32_t>& out, int& width, int& height) {
        if (SDL_GetRendererOutputSize(s->win->renderer, &width, &height) != 0)
            return false;
        s->draw();
        out.assign(static_cast<size_t>(width) * height, 0);
        return SDL_RenderReadPixels(s->win->renderer, nullptr, SDL_PIXELFORMAT_RGB888, out.data(), width * 4) == 0;
    };
    return d;
}

PhalDisplay::~PhalDisplay()
{
    if (!s_)
        return;
    s_->win->readBack = nullptr;
    // The renderer's end talks to a display that is gone; the process ends.
    if (displayLost())
        return;
    if (s_->texture)
        SDL_DestroyTexture(s_->texture);
    if (s_->win->renderer)
        SDL_DestroyRenderer(s_->win->renderer);
    s_->win->renderer = nullptr;
    s_->win->readBack = nullptr;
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
    return PixelBuffer {params_.width, params_.height, params_.width * 2, s_->back.data()};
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
    if (displayLostNow())
        return;
    const SDL_Rect& r = s_->update;
    if (r.w > 0 && r.h > 0)
        SDL_UpdateTexture(s_->texture, &r, s_->back.data() + r.y * params_.width + r.x, params_.width * 2);
    s_->draw();
    SDL_RenderPresent(s_->win->renderer);
}

}  // namespace platform
