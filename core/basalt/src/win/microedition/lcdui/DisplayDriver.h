#pragma once
// Display back ends: one puts finished frames on the device screen. The
// engine opens the chosen one on its window and, per frame, asks for a back
// buffer between beginFrame and endFrame.
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/raster/RasterSurface.h"

#include <cstdint>
#include <memory>
#include <span>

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

// What the three drivers share: a driver is open or closed, a frame is begun
// or not, and the calls are refused or do nothing where the state forbids
// them. A driver supplies only the steps on its own device.
class GatedDisplayDriver : public DisplayDriver {
public:
    // Closes first; false (and closed) without a window or when the device
    // cannot be opened.
    bool open(platform::Window* window, const DisplayRequest& request) final;
    // Drops a begun frame, then closes the device; harmless when closed.
    void close() final;
    bool setUpdateRect(const RasterRect& rect) final;
    // A second call while a frame is begun keeps that frame.
    bool beginFrame() final;
    RasterSurface* getBackBuffer() final;
    void endFrame() final;

protected:
    bool isOpen() const { return open_; }
    // The area later frames change; the whole screen until setUpdateRect.
    const RasterRect& updateRect() const { return update_; }

    // Opens the device and sets updateRect to the area shown; on failure
    // leaves nothing open.
    virtual bool openDevice(platform::Window& window, const DisplayRequest& request) = 0;
    // Closes the open device.
    virtual void closeDevice() = 0;
    // Applies a new update rectangle (already stored).
    virtual void limitUpdate(const RasterRect&) {}
    // Gets the device ready for drawing a frame; false when it cannot.
    virtual bool startFrame() { return true; }
    // The surface of the begun frame, or null.
    virtual RasterSurface* frameSurface() = 0;
    // Shows the begun frame.
    virtual void showFrame() = 0;
    // Lets a begun frame go unshown (the driver closes).
    virtual void dropFrame() {}

    RasterRect update_;

private:
    bool open_ = false;
    bool frameBegun_ = false;
};

// One row of the driver table: the name "driver" chooses it by, and how to
// make it.
struct DisplayDriverEntry {
    const char16_t* name;
    std::unique_ptr<DisplayDriver> (*create)();
};

// The drivers in their order of preference: phal, gdi, extesc.
std::span<const DisplayDriverEntry> displayDriverTable();
// Creates the driver of that name (case ignored), else (also for null) the
// first of the table; only the one chosen is made.
std::unique_ptr<DisplayDriver> createDisplayDriver(const DRef<DString>& name);
