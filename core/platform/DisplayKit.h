#pragma once
// Display back ends of the three display drivers, each drawing the device
// screen into the window (enlarged by the window's scale; in full screen
// by the largest whole scale that fits, centred on black):
//
//   PhalDisplay     the display kit: an RGB565 back buffer of our own, whose
//                   updated rectangles are shown on unlock
//                   (create / lock / backBuffer / parameters / update / unlock / destroy)
//   DibSection      an RGB555 bitmap copied to the window on request
//   RawFrameBuffer  an RGB565 frame buffer where the window's is RGB565, or
//                   where the device facts ask for the device's own one
//
// None of them raises; failures answer null or false.

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class Window;

struct PhalParameters {
    int width = 0;
    int height = 0;
    int orientation = 0;  // 0 none, 1 90°, 2 180°, 3 270° (counter-clockwise), 4 any
    int swapEffect = 1;
};

struct PixelBuffer {
    int width = 0;
    int height = 0;
    int pitch = 0;  // bytes from one row to the next
    void* pixels = nullptr;
};

class PhalDisplay {
public:
    // Creates the display on the window; params is changed to what was really
    // set up (the size is at most the screen's, no rotation is applied).
    // Null when its buffers could not be made, or the window has one already.
    static std::unique_ptr<PhalDisplay> create(Window& window, PhalParameters& params);
    ~PhalDisplay();
    // Parameters in force.
    const PhalParameters& parameters() const { return params_; }
    // Locks the back buffer for drawing; true on success (also when locked).
    bool lock();
    // The locked back buffer (RGB565); empty when not locked.
    PixelBuffer backBuffer() const;
    // Limits the next unlock's upload to [left, right) × [top, bottom).
    void update(int left, int top, int right, int bottom);
    // Unlocks and shows the frame.
    void unlock();

private:
    PhalDisplay() = default;
    struct State;
    std::unique_ptr<State> s_;
    PhalParameters params_;
};

class DibSection {
public:
    // A top-down RGB555 bitmap of that size; null when it cannot be made.
    static std::unique_ptr<DibSection> create(Window& window, int width, int height);
    ~DibSection();
    // The bitmap's pixels (format RGB555, bit 15 clear).
    PixelBuffer pixels() const;
    // Copies the bitmap to the window's top-left corner and shows it.
    void copyToWindow();

private:
    DibSection() = default;
    struct State;
    std::unique_ptr<State> s_;
};

struct RawFrameBufferInfo {
    int format = 0;  // 1 RGB565; 0 any other layout
    int bitsPerPixel = 0;
    void* address = nullptr;
    int xStride = 0;  // bytes from one pixel to the next
    int yStride = 0;  // bytes from one row to the next
    int width = 0;  // device pixels
    int height = 0;
};

class RawFrameBuffer {
public:
    // Describes the window's frame buffer; null when it cannot be had. An
    // RGB565 one (the window's format, or the device's own on a window of
    // another) is a device-sized buffer of ours, which flush converts and
    // enlarges into the window: the window's own pixels move whenever its
    // size changes, as it enters or leaves full screen.
    static std::unique_ptr<RawFrameBuffer> open(Window& window);
    ~RawFrameBuffer();
    const RawFrameBufferInfo& info() const { return info_; }
    // Puts what was written into the frame buffer on the screen.
    void flush();

private:
    RawFrameBuffer() = default;
    struct State;
    std::unique_ptr<State> s_;
    RawFrameBufferInfo info_;
};

}  // namespace platform
