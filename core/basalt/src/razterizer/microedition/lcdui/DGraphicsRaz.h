#pragma once
// The graphics context over a raster-core surface: the screen's off-screen
// image or any mutable image.

#include <cstdint>
#include <memory>

#include "basalt/src/graphics_common/microedition/lcdui/DGraphics.h"
#include "basalt/src/razterizer/microedition/lcdui/DPaletteRaz.h"
#include "basalt/src/raster/RasterSurface.h"

class DGraphicsRaz : public DGraphics {
public:
    // Takes over surface (a wrap of the pixels it draws into). Initial state:
    // default font, no translation, whole clip, opaque black. With a null
    // surface the font stays null and every draw does nothing.
    explicit DGraphicsRaz(std::unique_ptr<RasterSurface> surface);
    ~DGraphicsRaz() override;

    const char* className() const override { return "DGraphicsRaz"; }
    bool instanceOf(const char* className) const override;

    void drawImageMasked(
        DRef<DImage> image, DRef<DImage> mask, int32_t x, int32_t y, int32_t anchor, int32_t transform) override;
    void drawImageWithPalette(
        DRef<DImage> image, DRef<DPalette> palette, int32_t x, int32_t y, int32_t anchor, int32_t transform) override;
    void drawImage(DRef<DImage> image, int32_t x, int32_t y, int32_t anchor, int32_t transform) override;
    void drawImageOpaque(DRef<DImage> image, int32_t x, int32_t y, int32_t anchor, int32_t transform) override;
    void drawImageWithTable(DRef<DImage> image, int32_t x, int32_t y, int32_t alpha, int32_t anchor, int32_t transform,
        DRef<DPalette> palette) override;
    void drawRotatedImageWithPalette(
        DRef<DImage> image, DRef<DPalette> palette, int32_t x, int32_t y, int32_t anchor, float angle) override;
    void drawRotatedImage(DRef<DImage> image, int32_t x, int32_t y, int32_t anchor, float angle) override;
    void drawString(DRef<DString> text, int32_t x, int32_t y, int32_t anchor) override;

    void fillRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void fillTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) override;
    void fillArc(int32_t x, int32_t y, int32_t width, int32_t height, int32_t startAngle, int32_t arcAngle) override;
    void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void drawRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void drawRoundRect(
        int32_t x, int32_t y, int32_t width, int32_t height, int32_t arcWidth, int32_t arcHeight) override;
    void fillRoundRect(
        int32_t x, int32_t y, int32_t width, int32_t height, int32_t arcWidth, int32_t arcHeight) override;
    void drawImageBlended(int32_t colour, DRef<DImage> image, int32_t x, int32_t y, int32_t channel, int32_t anchor,
        int32_t transform) override;
    void drawRGB(DRef<DintArray> data, int32_t offset, int32_t scanlength, int32_t x, int32_t y, int32_t width,
        int32_t height, bool processAlpha) override;
    void drawPixels(const uint8_t* yPlane, const uint8_t* uPlane, const uint8_t* vPlane, int32_t yOffset,
        int32_t uvOffset, int32_t yPitch, int32_t uvPitch, int32_t x, int32_t y, int32_t width,
        int32_t height) override;
    void drawVideoFrame(DRef<DVideoStream> stream, int32_t x, int32_t y, int32_t anchor) override;

    int32_t getClipX() override;
    int32_t getClipY() override;
    int32_t getClipWidth() override;
    int32_t getClipHeight() override;
    void setClip(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void clipRect(int32_t x, int32_t y, int32_t width, int32_t height) override;

    DRef<DFont> getFont() override;
    void setFont(DRef<DFont> font) override;

    int32_t getColor() override;
    void setColor(int32_t red, int32_t green, int32_t blue) override;
    void setColor(int32_t rgb) override;
    int32_t getARGBColor() override;
    void setColor(int32_t red, int32_t green, int32_t blue, int32_t alpha) override;
    void setARGBColor(int32_t argb) override;

    void translate(int32_t dx, int32_t dy) override;
    int32_t getTranslateX() override;
    int32_t getTranslateY() override;
    void reset() override;

    DRef<DPalette> createPalette(int32_t count) override;
    DRef<DPalette> createPalette(DRef<DintArray> colours) override;
    DRef<DPalette> createPalette() override;
    // Blends the coverage, tinted with the current colour, into the surface.
    bool drawGlyph(const uint8_t* coverage, int32_t width, int32_t height, int32_t x, int32_t y) override;

    // The surface drawn into (null for a context made without one); fonts
    // paint their glyphs into it.
    RasterSurface* getSurface() const { return surface_.get(); }
    // The current colour as stored, 0xAARRGGBB.
    uint32_t colour() const { return colour_; }

private:
    // Top-left corner of the image's box (sides exchanged for the quarter
    // turns 5 and 6) after translation and anchor.
    void placeImage(
        DImage& image, int32_t x, int32_t y, int32_t anchor, int32_t transform, int32_t& outX, int32_t& outY) const;

    std::unique_ptr<RasterSurface> surface_;
    DRef<DFont> font_;
    uint32_t colour_ = 0xFF000000u;
    int32_t translateX_ = 0;
    int32_t translateY_ = 0;
};
