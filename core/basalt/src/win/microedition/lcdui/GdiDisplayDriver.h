#pragma once
// "gdi": an RGB555 bitmap that every frame is converted into and copied to
// the window's top-left corner.
#include "basalt/src/win/microedition/lcdui/DisplayDriver.h"

#include <memory>

namespace platform {
class DibSection;
}

class GdiDisplayDriver : public DisplayDriver {
public:
    ~GdiDisplayDriver() override;
    const char16_t* getName() const override { return u"gdi"; }
    int32_t getWidth() const override;
    int32_t getHeight() const override;
    bool open(platform::Window* window, const DisplayRequest& request) override;
    void close() override;
    bool setUpdateRect(const RasterRect& rect) override;
    bool beginFrame() override;
    RasterSurface* getBackBuffer() override;
    void endFrame() override;

private:
    bool open_ = false;
    bool frameBegun_ = false;
    std::unique_ptr<platform::DibSection> bitmap_;
    std::unique_ptr<RasterSurface> surface_;
    RasterRect update_;
};
