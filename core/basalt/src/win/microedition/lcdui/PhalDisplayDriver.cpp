/*
 * Locks the display kit's back buffer when a frame starts and points one reusable surface at it,
 * so there is no copy of our own. Showing and dropping a frame both come down to unlocking. The
 * kit's display object exists only while the driver is open, and the size is read from its
 * parameters.
 */
#include "basalt/src/win/microedition/lcdui/PhalDisplayDriver.h"

#include "platform/DisplayKit.h"

namespace {
RasterBuffer emptyRgb565()
{
    // Size, pitch and pixels are left for frameSurface to fill in.
    RasterBuffer b;
    b.format = kRasterRgb565;
    b.valid = 1;
    return b;
}
}  // namespace

PhalDisplayDriver::PhalDisplayDriver() : surface_(emptyRgb565())
{
}

PhalDisplayDriver::~PhalDisplayDriver()
{
    close();
}

int32_t PhalDisplayDriver::orientationCode(int32_t rotation)
{
    switch (rotation) {
    case 0: return 0;
    // Quarter turns are counted the other way round: 90 gives 3 and 270 gives 1. An angle such as
    // 45 gives 4.
    case 90: return 3;
    case 180: return 2;
    case 270: return 1;
    default: return 4;
    }
}

int32_t PhalDisplayDriver::getWidth() const
{
    return display_ ? display_->parameters().width : 0;
}

int32_t PhalDisplayDriver::getHeight() const
{
    return display_ ? display_->parameters().height : 0;
}

bool PhalDisplayDriver::openDevice(platform::Window& window, const DisplayRequest& request)
{
    platform::PhalParameters params {request.width, request.height, orientationCode(request.rotation), 1};
    display_ = platform::PhalDisplay::create(window, params);
    return display_ != nullptr;
}

void PhalDisplayDriver::closeDevice()
{
    display_.reset();
    // Keeps the surface from pointing into the back buffer of the display just released.
    surface_.attach(emptyRgb565());
}

void PhalDisplayDriver::limitUpdate(const RasterRect& rect)
{
    // The kit is given corners, not a size: x 10 with width 20 becomes 10 and 30.
    display_->update(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height);
}

bool PhalDisplayDriver::startFrame()
{
    return display_->lock();
}

RasterSurface* PhalDisplayDriver::frameSurface()
{
    platform::PixelBuffer bb = display_->backBuffer();
    if (!bb.pixels) {
        return nullptr;
    }
    RasterBuffer b = emptyRgb565();
    b.width = bb.width;
    b.height = bb.height;
    b.pitch = bb.pitch;
    b.pixels = bb.pixels;
    surface_.attach(b);
    return &surface_;
}

void PhalDisplayDriver::showFrame()
{
    display_->unlock();
}

void PhalDisplayDriver::dropFrame()
{
    display_->unlock();
}
