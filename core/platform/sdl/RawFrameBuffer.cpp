/*
 * Gives a program the address and layout of a window's pixels so that it can draw into memory by
 * itself. open settles on either the window's own surface (format 0) or a 16-bit shadow surface
 * (format 1), and flush and the destructor act on that choice. With a shadow they reach the
 * window's state through a plain pointer, so the window must outlive this object.
 */
#include "platform/Device.h"
#include "platform/DisplayKit.h"
#include "platform/Window.h"
#include "platform/sdl/WindowSurface.h"

namespace platform {

struct RawFrameBuffer::State {
    WindowState* win = nullptr;
    // Device-sized: the window's own surface is replaced whenever its size
    // changes (full screen), under a program that keeps the address.
    SDL_Surface* shadow = nullptr;
    ScaledPresenter presenter;
};

std::unique_ptr<RawFrameBuffer> RawFrameBuffer::open(Window& window)
{
    WindowState& w = windowState(window);
    if (w.kitOpen)
        return nullptr;  // the kit owns the window's pixels
    SDL_Surface* ws = SDL_GetWindowSurface(w.window);
    if (!ws)
        return nullptr;
    std::unique_ptr<RawFrameBuffer> fb(new RawFrameBuffer());
    fb->s_ = std::make_unique<State>();
    fb->s_->win = &w;
    RawFrameBufferInfo& info = fb->info_;
    info.bitsPerPixel = ws->format->BitsPerPixel;
    info.width = w.screenWidth;
    info.height = w.screenHeight;
    // Either reason is enough for the shadow: a window surface that is RGB565 already, or a device
    // that names that format.
    const bool own565 = device().frameBuffer == "rgb565";
    if (ws->format->format != SDL_PIXELFORMAT_RGB565 && !own565) {
        info.format = 0;
        info.address = ws->pixels;
        info.xStride = ws->format->BytesPerPixel;
        info.yStride = ws->pitch;
        return fb;
    }
    info.format = 1;
    info.xStride = 2;
    info.bitsPerPixel = 16;
    fb->s_->shadow = SDL_CreateRGBSurfaceWithFormat(0, w.screenWidth, w.screenHeight, 16, SDL_PIXELFORMAT_RGB565);
    if (!fb->s_->shadow)
        return nullptr;
    info.address = fb->s_->shadow->pixels;
    // The pitch is SDL's and may include padding, so rows must be stepped by yStride, not width *
    // 2.
    info.yStride = fb->s_->shadow->pitch;
    WindowState* win = &w;
    w.readBack = [win](std::vector<uint32_t>& out, int& ow, int& oh) { return readWindowSurface(*win, out, ow, oh); };
    return fb;
}

RawFrameBuffer::~RawFrameBuffer()
{
    if (!s_)
        return;
    if (info_.format == 1)
        s_->win->readBack = nullptr;
    if (s_->shadow)
        SDL_FreeSurface(s_->shadow);
}

void RawFrameBuffer::flush()
{
    if (info_.format == 1)
        presentScaled(*s_->win, s_->shadow, wholeOf(s_->shadow), s_->presenter);
}

}  // namespace platform
