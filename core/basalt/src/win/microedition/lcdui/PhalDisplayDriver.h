#pragma once
// "phal": draws straight into the display kit's locked back buffer.
#include "basalt/src/win/microedition/lcdui/DisplayDriver.h"

#include <memory>

namespace platform {
class PhalDisplay;
}

class PhalDisplayDriver : public GatedDisplayDriver {
public:
    PhalDisplayDriver();
    ~PhalDisplayDriver() override;
    const char16_t* getName() const override { return u"phal"; }
    int32_t getWidth() const override;
    int32_t getHeight() const override;

    // Kit orientation code of a rotation in degrees.
    static int32_t orientationCode(int32_t rotation);

private:
    bool openDevice(platform::Window& window, const DisplayRequest& request) override;
    void closeDevice() override;
    void limitUpdate(const RasterRect& rect) override;
    // A frame holds the kit's back buffer locked.
    bool startFrame() override;
    RasterSurface* frameSurface() override;
    void showFrame() override;
    void dropFrame() override;

    std::unique_ptr<platform::PhalDisplay> display_;
    RasterSurface surface_;
};
