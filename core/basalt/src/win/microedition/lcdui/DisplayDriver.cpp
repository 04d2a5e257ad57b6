#include "basalt/src/win/microedition/lcdui/DisplayDriver.h"

#include "basalt/src/win/microedition/lcdui/ExtEscDisplayDriver.h"
#include "basalt/src/win/microedition/lcdui/GdiDisplayDriver.h"
#include "basalt/src/win/microedition/lcdui/PhalDisplayDriver.h"

bool GatedDisplayDriver::open(platform::Window* window, const DisplayRequest& request)
{
    close();
    if (!window || !openDevice(*window, request)) {
        return false;
    }
    open_ = true;
    return true;
}

void GatedDisplayDriver::close()
{
    if (!open_) {
        return;
    }
    if (frameBegun_) {
        dropFrame();
        frameBegun_ = false;
    }
    closeDevice();
    update_ = RasterRect{};
    open_ = false;
}

bool GatedDisplayDriver::setUpdateRect(const RasterRect& rect)
{
    if (!open_) {
        return false;
    }
    update_ = rect;
    limitUpdate(rect);
    return true;
}

bool GatedDisplayDriver::beginFrame()
{
    if (!open_) {
        return false;
    }
    if (!frameBegun_) {
        frameBegun_ = startFrame();
    }
    return frameBegun_;
}

RasterSurface* GatedDisplayDriver::getBackBuffer()
{
    return frameBegun_ ? frameSurface() : nullptr;
}

void GatedDisplayDriver::endFrame()
{
    if (!frameBegun_) {
        return;
    }
    showFrame();
    frameBegun_ = false;
}

namespace {
DisplayDriverTable g_drivers{};
bool g_created = false;
}  // namespace

void createDisplayDrivers()
{
    if (g_created) {
        return;
    }
    g_drivers = {new PhalDisplayDriver(), new GdiDisplayDriver(), new ExtEscDisplayDriver()};
    g_created = true;
}

const DisplayDriverTable& displayDrivers()
{
    return g_drivers;
}

void deleteDisplayDrivers()
{
    for (DisplayDriver*& d : g_drivers) {
        delete d;
        d = nullptr;
    }
    g_created = false;
}
