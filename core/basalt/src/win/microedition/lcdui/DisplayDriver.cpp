/*
 * Guards a driver's device hooks with two flags, open_ and frameBegun_, and creates drivers by
 * name. A frame runs through beginFrame, getBackBuffer and endFrame, and needs a successful open
 * first.
 */
#include "basalt/src/win/microedition/lcdui/DisplayDriver.h"

#include "basalt/src/win/microedition/lcdui/ExtEscDisplayDriver.h"
#include "basalt/src/win/microedition/lcdui/GdiDisplayDriver.h"
#include "basalt/src/win/microedition/lcdui/PhalDisplayDriver.h"

bool GatedDisplayDriver::open(platform::Window* window, const DisplayRequest& request)
{
    // If openDevice fails, open_ stays false and close will not reach closeDevice, so a failing
    // openDevice must undo its own work.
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
    // An unfinished frame is dropped, not shown, while the device still exists.
    if (frameBegun_) {
        dropFrame();
        frameBegun_ = false;
    }
    closeDevice();
    update_ = RasterRect {};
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
    // A repeated call keeps the frame already begun; after a failed startFrame the next call tries
    // again.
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

template <class Driver>
std::unique_ptr<DisplayDriver> make()
{
    return std::make_unique<Driver>();
}

// createDisplayDriver falls back to the first entry for an empty or unknown name, so the order
// matters.
constexpr DisplayDriverEntry kDrivers[] = {
    {u"phal", make<PhalDisplayDriver>},
    {u"gdi", make<GdiDisplayDriver>},
    {u"extesc", make<ExtEscDisplayDriver>},
};

}  // namespace

std::span<const DisplayDriverEntry> displayDriverTable()
{
    return kDrivers;
}

std::unique_ptr<DisplayDriver> createDisplayDriver(const DRef<DString>& name)
{
    for (const DisplayDriverEntry& entry : kDrivers) {
        if (name && DString::fromLiteral(entry.name)->equalsIgnoreCase(name)) {
            return entry.create();
        }
    }
    return kDrivers[0].create();
}
