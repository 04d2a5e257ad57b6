#include "basalt/src/win/microedition/lcdui/GdiDisplayDriver.h"

#include "basalt/src/win/microedition/midlet/LateBound.h"
#include "platform/DisplayKit.h"

GdiDisplayDriver::~GdiDisplayDriver()
{
    close();
}

int32_t GdiDisplayDriver::getWidth() const
{
    return open_ ? surface_->width() : 0;
}

int32_t GdiDisplayDriver::getHeight() const
{
    return open_ ? surface_->height() : 0;
}

bool GdiDisplayDriver::open(platform::Window* window, const DisplayRequest& request)
{
    close();
    if (!window) {
        return false;
    }
    // The rotation is not used: the bitmap is copied as it is.
    bitmap_ = platform::DibSection::create(*window, request.width, request.height);
    if (!bitmap_) {
        return false;
    }
    platform::PixelBuffer px = bitmap_->pixels();
    RasterBuffer b;
    b.format = kRasterRgb555;
    b.width = px.width;
    b.height = px.height;
    b.pitch = px.pitch;
    b.pixels = px.pixels;
    b.valid = 1;
    surface_ = RasterSurface::wrap(b);
    update_ = RasterRect{0, 0, px.width, px.height};
    if (auto gx = lateBoundLibraries().gxOpenInput) {
        gx();
    }
    open_ = true;
    return true;
}

void GdiDisplayDriver::close()
{
    if (!open_) {
        return;
    }
    surface_.reset();
    bitmap_.reset();
    open_ = false;
    frameBegun_ = false;
    if (auto gx = lateBoundLibraries().gxCloseInput) {
        gx();
    }
}

bool GdiDisplayDriver::setUpdateRect(const RasterRect& rect)
{
    if (!open_) {
        return false;
    }
    update_ = rect;
    return true;
}

bool GdiDisplayDriver::beginFrame()
{
    if (!open_) {
        return false;
    }
    frameBegun_ = true;
    return true;
}

RasterSurface* GdiDisplayDriver::getBackBuffer()
{
    return frameBegun_ ? surface_.get() : nullptr;
}

void GdiDisplayDriver::endFrame()
{
    if (!frameBegun_) {
        return;
    }
    bitmap_->copyToWindow();
    frameBegun_ = false;
}
