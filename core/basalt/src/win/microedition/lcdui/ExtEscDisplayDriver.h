#pragma once
// "extesc": frames are drawn into a back buffer of our own and copied into
// the screen's raw frame buffer, which must be RGB565.
#include "basalt/src/win/microedition/lcdui/DisplayDriver.h"

#include <memory>

#include "platform/DisplayKit.h"

class ExtEscDisplayDriver : public GatedDisplayDriver {
public:
    ~ExtEscDisplayDriver() override;
    const char16_t* getName() const override { return u"extesc"; }
    int32_t getWidth() const override;
    int32_t getHeight() const override;

private:
    bool openDevice(platform::Window& window, const DisplayRequest& request) override;
    void closeDevice() override;
    // Clips what the frame buffer receives.
    void limitUpdate(const RasterRect& rect) override;
    RasterSurface* frameSurface() override;
    void showFrame() override;

    std::unique_ptr<platform::RawFrameBuffer> raw_;
    std::unique_ptr<RasterSurface> back_;
    std::unique_ptr<RasterSurface> frame_;
    platform::RawFrameBufferInfo info_;
};
