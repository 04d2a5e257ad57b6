#pragma once
// "gdi": an RGB555 bitmap that every frame is converted into and copied to
// the window's top-left corner.
#include "basalt/src/win/microedition/lcdui/DisplayDriver.h"

#include <memory>

namespace platform {
class DibSection;
}

class GdiDisplayDriver : public GatedDisplayDriver {
public:
    ~GdiDisplayDriver() override;
    const char16_t* getName() const override { return u"gdi"; }
    int32_t getWidth() const override;
    int32_t getHeight() const override;

private:
    bool openDevice(platform::Window& window, const DisplayRequest& request) override;
    void closeDevice() override;
    RasterSurface* frameSurface() override;
    void showFrame() override;

    std::unique_ptr<platform::DibSection> bitmap_;
    std::unique_ptr<RasterSurface> surface_;
};
