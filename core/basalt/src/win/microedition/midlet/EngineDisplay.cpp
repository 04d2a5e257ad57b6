/*
 * Chooses and opens the display driver, gives canvases their off-screen images and copies the
 * current canvas's image to the screen. A frame goes from the canvas image into the driver's back
 * buffer, either one to one or doubled, and appears when endFrame is called. The image factory is
 * installed when the display opens and removed when it closes.
 */
#include "basalt/src/win/microedition/midlet/GameEngine.h"

#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"
#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"
#include "basalt/src/graphics_common/microedition/lcdui/DImageFactory.h"
#include "basalt/src/razterizer/microedition/lcdui/DImageFactoryRaz.h"
#include "basalt/src/raster/RasterBlit.h"
#include "basalt/src/win/microedition/lcdui/DCanvas.h"
#include "basalt/src/win/microedition/lcdui/DisplayDriver.h"
#include "platform/Device.h"

#include <algorithm>

// Opening the display driver, canvas buffers and presenting frames.

int32_t GameEngine::displayWidth() const
{
    return driver_ ? driver_->getWidth() : 0;
}

int32_t GameEngine::displayHeight() const
{
    return driver_ ? driver_->getHeight() : 0;
}

bool GameEngine::openDisplay(int32_t width, int32_t height)
{
    installRasterImageFactory();
    const platform::DeviceFacts& dev = platform::device();
    int32_t rotation = dev.orientation;
    // Only quarter turns are passed on; a reported 45, for example, becomes 0.
    if (rotation != 90 && rotation != 180 && rotation != 270) {
        rotation = 0;
    }
    if (dev.oemInfo == "Handheld Reference Board") {
        rotation = 90;
    }
    // Without a configuration the name is null, which selects the first driver of the table.
    driver_ = createDisplayDriver(configuration_ ? configuration_->getValue(DString::fromLiteral(u"driver")) : nullptr);
    // On failure driver_ is kept, because run() still asks it for its name in the failure message.
    return driver_->open(window_.get(), DisplayRequest {width, height, rotation});
}

void GameEngine::closeDisplay()
{
    if (driver_) {
        driver_->close();
        driver_.reset();
    }
    setImageFactory(nullptr);
}

bool GameEngine::createCanvasBuffer(DCanvas* canvas, int32_t width, int32_t height)
{
    DRef<DImage> image = DImage::createMutableImage(width, height);
    DRef<DGraphics> graphics = image->getGraphics();
    canvas->setBuffer(image, graphics);
    return true;
}

void GameEngine::createBuffer(DCanvas& canvas, int32_t width, int32_t height)
{
    if (isRaster()) {
        createCanvasBuffer(&canvas, width, height);
    }
}

void GameEngine::present()
{
    // Checked before beginFrame, so that a frame is not begun for a window in the background.
    if (graphicsSystem_ != Raster || !driver_ || isInBackground()) {
        return;
    }
    if (!driver_->beginFrame()) {
        return;
    }
    RasterSurface* back = driver_->getBackBuffer();
    if (!back) {
        // The frame is already begun and must be ended even with nothing to draw into; the phal
        // driver would otherwise keep its back buffer locked.
        driver_->endFrame();
        return;
    }
    DCanvas* canvas = currentCanvas();
    if (!canvas) {
        throwNullPointer();
    }
    DRef<DImage> image = canvas->getImage();
    const RasterSurface* source = image->pixels();
    if (!scale2x_) {
        rasterBlit(back, 0, 0, source);
    } else if (source && source->isDrawable() && back->isDrawable() && source->format() == kRasterRgb565
        && (back->format() == kRasterRgb565 || back->format() == kRasterRgb555)) {
        // Each canvas pixel becomes a 2 x 2 block; rows and columns that do
        // not fit the back buffer are left out. An RGB555 back buffer (the
        // GDI bitmap) gets its pixels converted as the plain blit converts them.
        const bool to555 = back->format() == kRasterRgb555;
        // A canvas 200 pixels wide on a back buffer 321 wide gives min(200, 160) = 160 columns;
        // the odd last device column is not written.
        const int32_t w = std::min(source->width(), back->width() / 2);
        const int32_t h = std::min(source->height(), back->height() / 2);
        const auto* src = static_cast<const uint8_t*>(source->buffer.pixels);
        auto* dst = static_cast<uint8_t*>(back->buffer.pixels);
        for (int32_t r = 0; r < h; ++r) {
            // The pitch counts bytes, so rows are found on byte pointers and only then read as
            // 16-bit pixels. Canvas row 3 fills back buffer rows 6 and 7.
            const auto* s = reinterpret_cast<const uint16_t*>(src + static_cast<ptrdiff_t>(r) * source->buffer.pitch);
            auto* d0 = reinterpret_cast<uint16_t*>(dst + static_cast<ptrdiff_t>(2 * r) * back->buffer.pitch);
            auto* d1 = reinterpret_cast<uint16_t*>(dst + static_cast<ptrdiff_t>(2 * r + 1) * back->buffer.pitch);
            for (int32_t c = 0; c < w; ++c) {
                // Blue keeps its low five bits. Shifting right by 6 drops blue and the lowest
                // green bit, and shifting left by 5 puts red and green back above blue: 0xFFFF
                // becomes 0x7FFF, and pure green 0x07E0 becomes 0x03E0.
                const uint16_t p = to555 ? static_cast<uint16_t>((s[c] & 0x1F) | ((s[c] >> 6) << 5)) : s[c];
                d0[2 * c] = d0[2 * c + 1] = p;
                d1[2 * c] = d1[2 * c + 1] = p;
            }
        }
    }
    driver_->endFrame();
}
