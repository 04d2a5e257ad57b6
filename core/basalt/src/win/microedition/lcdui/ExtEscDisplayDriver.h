#pragma once
// "extesc": frames are drawn into a back buffer of our own and copied into
// the screen's raw frame buffer, which must be RGB565.
#include "basalt/src/win/microedition/lcdui/DisplayDriver.h"

#include <memory>

#include "platform/DisplayKit.h"

class ExtEscDisplayDriver : public DisplayDriver {
public:
    ~ExtEscDisplayDriver() override;
    const char16_t* getName() const override { return u"extesc"; }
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
    std::unique_ptr<platform::RawFrameBuffer> raw_;
    std::unique_ptr<RasterSurface> back_;
    std::unique_ptr<RasterSurface> frame_;
    RasterRect update_;
    platform::RawFrameBufferInfo info_;
};
