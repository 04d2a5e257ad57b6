#pragma once
// The drawing interface every screen, widget, font and image draws through.
// Coordinates are translated by the context's translation and clipped to its
// clip; colours are 0xAARRGGBB.

#include <cstdint>

#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/graphics_common/microedition/lcdui/DFont.h"
#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"
#include "basalt/src/graphics_common/microedition/lcdui/DPalette.h"

class DGraphics;

// A source of video frames that paints its current frame into a context.
// Nothing in the system implements it yet; drawVideoFrame only forwards.
class DVideoStream : public DObject {
public:
    virtual int32_t getFrameWidth() = 0;
    virtual int32_t getFrameHeight() = 0;
    // Paints the current frame into g at (x, y) scaled to width x height
    // (surface coordinates, no translation added).
    virtual void paintFrame(DRef<DGraphics> g, int32_t x, int32_t y, int32_t width, int32_t height) = 0;
};

class DGraphics : public DObject {
public:
    // Anchor bits.
    static constexpr int32_t HCENTER = 1;
    static constexpr int32_t VCENTER = 2;
    static constexpr int32_t LEFT = 4;
    static constexpr int32_t RIGHT = 8;
    static constexpr int32_t TOP = 0x10;
    static constexpr int32_t BOTTOM = 0x20;
    static constexpr int32_t BASELINE = 0x40;

    // Image draws: placed by anchor, turned by a sprite transform 0..7.
    virtual void drawImageMasked(
        DRef<DImage> image, DRef<DImage> mask, int32_t x, int32_t y, int32_t anchor, int32_t transform)
        = 0;
    virtual void drawImageWithPalette(
        DRef<DImage> image, DRef<DPalette> palette, int32_t x, int32_t y, int32_t anchor, int32_t transform)
        = 0;
    virtual void drawImage(DRef<DImage> image, int32_t x, int32_t y, int32_t anchor, int32_t transform) = 0;
    virtual void drawImageOpaque(DRef<DImage> image, int32_t x, int32_t y, int32_t anchor, int32_t transform) = 0;
    // alpha 0..255; palette may be null.
    virtual void drawImageWithTable(DRef<DImage> image, int32_t x, int32_t y, int32_t alpha, int32_t anchor,
        int32_t transform, DRef<DPalette> palette)
        = 0;
    // angle in radians, counter-clockwise; only colour-keyed images are drawn.
    virtual void drawRotatedImageWithPalette(
        DRef<DImage> image, DRef<DPalette> palette, int32_t x, int32_t y, int32_t anchor, float angle)
        = 0;
    virtual void drawRotatedImage(DRef<DImage> image, int32_t x, int32_t y, int32_t anchor, float angle) = 0;
    virtual void drawString(DRef<DString> text, int32_t x, int32_t y, int32_t anchor) = 0;

    // Shapes in the current colour.
    virtual void fillRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void fillTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) = 0;
    // Angles in degrees, counter-clockwise from 3 o'clock.
    virtual void fillArc(int32_t x, int32_t y, int32_t width, int32_t height, int32_t startAngle, int32_t arcAngle) = 0;
    virtual void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    virtual void drawRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void drawRoundRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t arcWidth, int32_t arcHeight)
        = 0;
    virtual void fillRoundRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t arcWidth, int32_t arcHeight)
        = 0;
    // colour 0x00RRGGBB painted with one channel of the image (0 red, 1 green,
    // 2 blue, anything else alpha/coverage) as its weight.
    virtual void drawImageBlended(
        int32_t colour, DRef<DImage> image, int32_t x, int32_t y, int32_t channel, int32_t anchor, int32_t transform)
        = 0;
    // ARGB values; row r of the region starts at data[offset + r * scanlength].
    virtual void drawRGB(DRef<DintArray> data, int32_t offset, int32_t scanlength, int32_t x, int32_t y, int32_t width,
        int32_t height, bool processAlpha)
        = 0;
    // A planar YUV 4:2:0 frame.
    virtual void drawPixels(const uint8_t* yPlane, const uint8_t* uPlane, const uint8_t* vPlane, int32_t yOffset,
        int32_t uvOffset, int32_t yPitch, int32_t uvPitch, int32_t x, int32_t y, int32_t width, int32_t height)
        = 0;
    virtual void drawVideoFrame(DRef<DVideoStream> stream, int32_t x, int32_t y, int32_t anchor) = 0;

    // The clip in surface coordinates (translation already applied).
    virtual int32_t getClipX() = 0;
    virtual int32_t getClipY() = 0;
    virtual int32_t getClipWidth() = 0;
    virtual int32_t getClipHeight() = 0;
    virtual void setClip(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void clipRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;

    virtual DRef<DFont> getFont() = 0;
    // A null font makes text draw nothing.
    virtual void setFont(DRef<DFont> font) = 0;

    virtual int32_t getColor() = 0;  // 0x00RRGGBB
    virtual void setColor(int32_t red, int32_t green, int32_t blue) = 0;
    virtual void setColor(int32_t rgb) = 0;
    virtual int32_t getARGBColor() = 0;
    virtual void setColor(int32_t red, int32_t green, int32_t blue, int32_t alpha) = 0;
    virtual void setARGBColor(int32_t argb) = 0;

    virtual void translate(int32_t dx, int32_t dy) = 0;
    virtual int32_t getTranslateX() = 0;
    virtual int32_t getTranslateY() = 0;
    // Default font, no translation, whole clip, opaque black.
    virtual void reset() = 0;

    // Paints one glyph: coverage is width x height bytes (0 no ink .. 255
    // full ink, row after row) weighting the current colour, its top-left
    // corner at surface position (x, y). False when this context cannot paint
    // glyphs (text then draws nothing); the default paints nothing.
    virtual bool drawGlyph(const uint8_t* coverage, int32_t width, int32_t height, int32_t x, int32_t y);

    // Palettes for palette-swapped drawing.
    virtual DRef<DPalette> createPalette(int32_t count) = 0;
    virtual DRef<DPalette> createPalette(DRef<DintArray> colours) = 0;
    virtual DRef<DPalette> createPalette() = 0;
};
