#pragma once
// The factory that makes raster images; each operation is one DImageRaz
// creation function.

#include "basalt/src/graphics_common/microedition/lcdui/DImageFactory.h"

class DImageFactoryRaz : public DImageFactory {
public:
    const char* className() const override { return "DImageFactoryRaz"; }
    bool instanceOf(const char* className) const override;

    DRef<DImage> createImage(const uint8_t* data, int32_t length) override;
    DRef<DImage> createImage(DRef<DImage> image, int32_t transform) override;
    DRef<DImage> createImage(int32_t width, int32_t height) override;
    DRef<DImage> createImage(DRef<DInputStream> stream, int32_t transform, bool keepPalette) override;
    DRef<DImage> createImage(DRef<DString> name, int32_t transform, bool keepPalette) override;
    DRef<DImage> createRGBImage(
        DRef<DintArray> argb, int32_t width, int32_t height, int32_t rowBytes, bool processAlpha) override;
    DRef<DImage> createRGBImage(DRef<DintArray> argb, int32_t width, int32_t height, bool processAlpha) override;
    DRef<DObjectArray> createImages(DRef<DInputStream> stream, int32_t transform) override;
    DRef<DObjectArray> createImages(DRef<DString> name, int32_t transform) override;
};

// Installs a new DImageFactoryRaz; the display does this before any image is made.
void installRasterImageFactory();
