#pragma once
// Display back ends: one puts finished frames on the device screen. The
// engine opens the chosen one on its window and, per frame, asks for a back
// buffer between beginFrame and endFrame.
#include "basalt/src/raster/RasterSurface.h"

#include <array>
#include <cstdint>

namespace platform {
class Window;
}

// What the engine asks a driver to show: the display size and the screen's
// rotation in degrees.
struct DisplayRequest {
    int32_t width = 0;
    int32_t height = 0;
    int32_t rotation = 0;
};

class DisplayDriver {
public:
    virtual ~DisplayDriver() = default;
    // The driver's name ("phal", "gdi", "extesc").
    virtual const char16_t* getName() const = 0;
    // Size of the screen area shown; 0 while closed.
    virtual int32_t getWidth() const = 0;
    virtual int32_t getHeight() const = 0;
    // Opens on the window; false (and closed) when its buffers cannot be made.
    virtual bool open(platform::Window* window, const DisplayRequest& request) = 0;
    // Closes; harmless when closed.
    virtual void close() = 0;
    // Limits what later frames change; false while closed.
    virtual bool setUpdateRect(const RasterRect& rect) = 0;
    // Starts a frame; false while closed.
    virtual bool beginFrame() = 0;
    // The surface to draw the frame into, valid until endFrame; null without a begun frame.
    virtual RasterSurface* getBackBuffer() = 0;
    // Shows the frame; nothing without a begun frame.
    virtual void endFrame() = 0;
};

// The three drivers in their fixed order: phal, gdi, extesc.
using DisplayDriverTable = std::array<DisplayDriver*, 3>;

// Creates the table once; a second call while it exists does nothing.
void createDisplayDrivers();
// The table; all null before createDisplayDrivers and after deleteDisplayDrivers.
const DisplayDriverTable& displayDrivers();
// Deletes every driver and empties the table.
void deleteDisplayDrivers();
