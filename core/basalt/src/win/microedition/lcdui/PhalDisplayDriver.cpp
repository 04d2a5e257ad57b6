#include "basalt/src/win/microedition/lcdui/PhalDisplayDriver.h"

#include "platform/DisplayKit.h"

namespace {
RasterBuffer emptyRgb565()
{
    RasterBuffer b;
    b.format = kRasterRgb565;
    b.valid = 1;
    return b;
}
}  // namespace

PhalDisplayDriver::PhalDisplayDriver() : surface_(emptyRgb565()) {}

PhalDisplayDriver::~PhalDisplayDriver()
{
    close();
}

int32_t PhalDisplayDriver::orientationCode(int32_t rotation)
{
    switch (rotation) {
    case 0:
        return 0;
    case 90:
        return 3;
    case 180:
        return 2;
    case 270:
        return 1;
    default:
        return 4;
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

bool PhalDisplayDriver::open(platform::Window* window, const DisplayRequest& request)
{
    close();
    if (!window) {
        return false;
    }
    platform::PhalParameters params{request.width, request.height, orientationCode(request.rotation), 1};
    display_ = platform::PhalDisplay::create(*window, params);
    return display_ != nullptr;
}

void PhalDisplayDriver::close()
{
    endFrame();
    display_.reset();
    surface_.attach(emptyRgb565());
}

bool PhalDisplayDriver::setUpdateRect(const RasterRect& rect)
{
    if (!display_) {
        return false;
    }
    display_->update(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height);
    return true;
}

bool PhalDisplayDriver::beginFrame()
{
    if (!display_) {
        return false;
    }
    if (!locked_) {
        locked_ = display_->lock();
    }
    return locked_;
}

RasterSurface* PhalDisplayDriver::getBackBuffer()
{
    if (!locked_) {
        return nullptr;
    }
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

void PhalDisplayDriver::endFrame()
{
    if (locked_) {
        display_->unlock();
        locked_ = false;
    }
}
