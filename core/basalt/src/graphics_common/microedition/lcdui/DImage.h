#pragma once
// The abstract image. Its static creation functions forward to the one
// installed image factory (DImageFactory.h).

#include <cstdint>

#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/graphics_common/microedition/lcdui/DPalette.h"

class DGraphics;
class RasterSurface;

class DImage : public DObject {
public:
    // Debug name; null for transformed copies.
    DRef<DString> name;
    // Decoded from data that ended before the picture did: the rest of it
    // is what the decoder filled in.
    bool cutShort = false;

    const char* className() const override { return "DImage"; }
    bool instanceOf(const char* className) const override;

    // A new context over the image's pixels; the caller keeps the image alive
    // while it draws.
    virtual DRef<DGraphics> getGraphics() = 0;
    virtual int32_t getHeight() = 0;
    virtual int32_t getWidth() = 0;
    virtual bool isMutable() = 0;
    // ARGB values of the region (x, y, width, height) into
    // array[offset + row * scanlength + column]; colour-key pixels are skipped.
    virtual void getRGB(
        DRef<DintArray> array, int32_t offset, int32_t scanlength, int32_t x, int32_t y, int32_t width, int32_t height)
        = 0;
    // Marks the image colour-keyed and fills it with the key 0xFF00FF.
    virtual void clearToColourKey() = 0;
    virtual bool hasPalette() = 0;
    // A copy of the image's palette, or null without one.
    virtual DRef<DPalette> getPalette() = 0;
    // Copies palette into the image's own; false (nothing changed) without one.
    virtual bool setPalette(DRef<DPalette> palette) = 0;
    // Display time of an animated frame in milliseconds, 0 otherwise.
    virtual int32_t getFrameDelay() = 0;
    virtual DRef<DString> getName() = 0;
    // The image's pixels, for the display to show; null when it has none.
    virtual const RasterSurface* pixels() { return nullptr; }

    // Through the installed factory; DNullPointerException without one.
    static DRef<DImage> createImage(DRef<DString> name, int32_t transform, bool keepPalette);
    static DRef<DImage> createMutableImage(int32_t width, int32_t height);
    static DRef<DImage> createTransformedImage(DRef<DImage> image, int32_t transform);
    static DRef<DImage> createRGBImage(DRef<DintArray> argb, int32_t width, int32_t height, bool processAlpha);
};
