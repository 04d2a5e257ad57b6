/*
 * Opening wraps the screen's raw frame buffer as one surface and allocates a second of the same
 * size to draw in. Each frame is drawn in the second and copied across when it ends, so the screen
 * receives a frame in one blit. The update rectangle clips only the screen side; drawing itself
 * stays unclipped.
 */
#include "basalt/src/win/microedition/lcdui/ExtEscDisplayDriver.h"

#include "basalt/src/raster/RasterAllocator.h"
#include "basalt/src/raster/RasterBlit.h"
#include "basalt/src/win/microedition/midlet/LateBound.h"

ExtEscDisplayDriver::~ExtEscDisplayDriver()
{
    // Must run here: once the base destructor runs, closeDevice no longer reaches this class.
    close();
}

int32_t ExtEscDisplayDriver::getWidth() const
{
    return isOpen() ? info_.width : 0;
}

int32_t ExtEscDisplayDriver::getHeight() const
{
    return isOpen() ? info_.height : 0;
}

bool ExtEscDisplayDriver::openDevice(platform::Window& window, const DisplayRequest&)
{
    // The request is not used: the whole screen is always shown.
    raw_ = platform::RawFrameBuffer::open(window);
    if (!raw_) {
        return false;
    }
    info_ = raw_->info();
    // The wrap below labels the pixels RGB565, so any other format code is refused.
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
    update_ = RasterRect {0, 0, info_.width, info_.height};
    // Done last, so the failure exits above have no input to close again.
    if (auto gx = lateBoundLibraries().gxOpenInput) {
        gx();
    }
    return true;
}

void ExtEscDisplayDriver::closeDevice()
{
    back_.reset();
    // The wrapping surface goes before the frame buffer whose memory it points into.
    frame_.reset();
    raw_.reset();
    if (auto gx = lateBoundLibraries().gxCloseInput) {
        gx();
    }
}

void ExtEscDisplayDriver::limitUpdate(const RasterRect& rect)
{
    frame_->setClip(rect);
}

RasterSurface* ExtEscDisplayDriver::frameSurface()
{
    return back_.get();
}

void ExtEscDisplayDriver::showFrame()
{
    rasterBlit(frame_.get(), 0, 0, back_.get());
    raw_->flush();
}
