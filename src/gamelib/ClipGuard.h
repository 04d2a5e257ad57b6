#pragma once
// Keeps a graphics context's clip for the scope and puts it back afterwards.
// The context reports its clip with the translation applied but takes a new
// one without it, so the translation is taken off before restoring.
#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"

class ClipGuard {
public:
    explicit ClipGuard(DGraphics& g)
        : g_(g),
          x_(g.getClipX() - g.getTranslateX()),
          y_(g.getClipY() - g.getTranslateY()),
          width_(g.getClipWidth()),
          height_(g.getClipHeight())
    {
    }
    ~ClipGuard() { restore(); }
    // Puts the kept clip back now.
    void restore() { g_.setClip(x_, y_, width_, height_); }
    ClipGuard(const ClipGuard&) = delete;
    ClipGuard& operator=(const ClipGuard&) = delete;

private:
    DGraphics& g_;
    int32_t x_, y_, width_, height_;
};
