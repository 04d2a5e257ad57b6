#include "basalt/src/win/microedition/lcdui/ExtEscDisplayDriver.h"

#include "basalt/src/raster/RasterAllocator.h"
#include "basalt/src/raster/RasterBlit.h"
#include "basalt/src/win/microedition/midlet/LateBound.h"

ExtEscDisplayDriver::~ExtEscDisplayDriver()
{
    close();
}

int32_t ExtEscDisplayDriver::getWidth() const
{
    return open_ ? info_.width : 0;
}

int32_t ExtEscDisplayDriver::getHeight() const
{
    return open_ ? info_.height : 0;
}

bool ExtEscDisplayDriver::open(platform::Window* window, const DisplayRequest&)
{
    // The request is not used: the whole screen is always shown.
    close();
    if (!window) {
        return false;
    }
    raw_ = platform::RawFrameBuffer::open(*window);
    if (!raw_) {
        return false;
    }
    info_ = raw_->info();
    if (info_.format != 1) {
        raw_.reset();
        return false;
    }
    RasterBuffer fb;
    fb.format = kRasterRgb565;
    fb.width = info_.width;
    fb.height = info_.height;
    fb.pitch = info_.yStride;
    fb.pixels = info_.address;
    fb.valid = 1;
    frame_ = RasterSurface::wrap(fb);
    back_ = std::make_unique<RasterSurface>(kRasterRgb565, info_.width, info_.height, rasterGetAllocator());
    if (!back_->isDrawable()) {
        back_.reset();
        frame_.reset();
        raw_.reset();
        return false;
    }
    // Not applied as a clip until setUpdateRect.
    update_ = RasterRect{0, 0, info_.width, info_.height};
    if (auto gx = lateBoundLibraries().gxOpenInput) {
        gx();
    }
    open_ = true;
    return true;
}

void ExtEscDisplayDriver::close()
{
    if (!open_) {
        return;
    }
    back_.reset();
    frame_.reset();
    raw_.reset();
    update_ = RasterRect{};
    open_ = false;
    frameBegun_ = false;
    if (auto gx = lateBoundLibraries().gxCloseInput) {
        gx();
    }
}

bool ExtEscDisplayDriver::setUpdateRect(const RasterRect& rect)
{
    if (!open_) {
        return false;
    }
    update_ = rect;
    frame_->setClip(rect);
    return true;
}

bool ExtEscDisplayDriver::beginFrame()
{
    if (!open_) {
        return false;
    }
    frameBegun_ = true;
    return true;
}

RasterSurface* ExtEscDisplayDriver::getBackBuffer()
{
    return frameBegun_ ? back_.get() : nullptr;
}

void ExtEscDisplayDriver::endFrame()
{
    if (!frameBegun_) {
        return;
    }
    rasterBlit(frame_.get(), 0, 0, back_.get());
    raw_->flush();
    frameBegun_ = false;
}
