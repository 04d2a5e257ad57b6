#pragma once
// "phal": draws straight into the display kit's locked back buffer.
#include "basalt/src/win/microedition/lcdui/DisplayDriver.h"

#include <memory>

namespace platform {
class PhalDisplay;
}

class PhalDisplayDriver : public DisplayDriver {
public:
    PhalDisplayDriver();
    ~PhalDisplayDriver() override;
    const char16_t* getName() const override { return u"phal"; }
    int32_t getWidth() const override;
    int32_t getHeight() const override;
    bool open(platform::Window* window, const DisplayRequest& request) override;
    void close() override;
    bool setUpdateRect(const RasterRect& rect) override;
    bool beginFrame() override;
    RasterSurface* getBackBuffer() override;
    void endFrame() override;

    // Kit orientation code of a rotation in degrees.
    static int32_t orientationCode(int32_t rotation);

private:
    std::unique_ptr<platform::PhalDisplay> display_;
    bool locked_ = false;
    RasterSurface surface_;
};
