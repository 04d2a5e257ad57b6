#pragma once
// What the display and its canvases need of the screen, installed by whoever
// shows them (the engine while it exists; a test's own). Without a service
// the display has size 0 x 0, canvases get no image and flushing shows nothing.
//
//   width / height   the display's size in device pixels
//   scale2x          canvases are half the display's size, each pixel shown as 2 x 2
//   createBuffer     gives a canvas its off-screen image and graphics of a size
//   present          shows the current canvas's image
#include <cstdint>

class DCanvas;

class DisplayService {
public:
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    virtual bool scale2x() const = 0;
    // Installs a new image of that size with its graphics in the canvas.
    virtual void createBuffer(DCanvas& canvas, int32_t width, int32_t height) = 0;
    virtual void present() = 0;

protected:
    ~DisplayService() = default;
};

// The installed service, or null.
DisplayService* displayService();
// Installs a service (null removes it) and gives back the one it replaced.
DisplayService* setDisplayService(DisplayService* service);
