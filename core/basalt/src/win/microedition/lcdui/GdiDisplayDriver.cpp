/*
 * Creates a bitmap of the requested size and wraps its pixels as a raster surface, so drawing into
 * the back buffer writes the bitmap directly. Ending a frame copies that bitmap to the window. The
 * surface only borrows the bitmap's memory, which sets the order of closing.
 */
#include "basalt/src/win/microedition/lcdui/GdiDisplayDriver.h"

#include "basalt/src/win/microedition/midlet/LateBound.h"
#include "platform/DisplayKit.h"

GdiDisplayDriver::~GdiDisplayDriver()
{
    close();
}

int32_t GdiDisplayDriver::getWidth() const
{
    // The surface is null while closed, so the open check must come first.
    return isOpen() ? surface_->width() : 0;
}

int32_t GdiDisplayDriver::getHeight() const
{
    return isOpen() ? surface_->height() : 0;
}

bool GdiDisplayDriver::openDevice(platform::Window& window, const DisplayRequest& request)
{
    // The rotation is not used: the bitmap is copied as it is.
    bitmap_ = platform::DibSection::create(window, request.width, request.height);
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
    // Takes the size the bitmap reports, not the requested one.
    update_ = RasterRect {0, 0, px.width, px.height};
    if (auto gx = lateBoundLibraries().gxOpenInput) {
        gx();
    }
    return true;
}

void GdiDisplayDriver::closeDevice()
{
    // The surface points into the bitmap's pixels and so is dropped first.
    surface_.reset();
    bitmap_.reset();
    if (auto gx = lateBoundLibraries().gxCloseInput) {
        gx();
    }
}

RasterSurface* GdiDisplayDriver::frameSurface()
{
    return surface_.get();
}

void GdiDisplayDriver::showFrame()
{
    bitmap_->copyToWindow();
}
