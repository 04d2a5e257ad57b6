#pragma once
// The image factory that DImage's static creation functions forward to, and
// the one installed instance.

#include <cstdint>

#include "basalt/src/common/lang/DObject.h"
#include "basalt/src/common/lang/DString.h"
#include "basalt/src/common/lang/DPrimitives.h"
#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"

#include "basalt/src/common/io/DInputStream.h"

class DImageFactory : public DObject {
public:
    const char* className() const override { return "DImageFactory"; }
    bool instanceOf(const char* className) const override;

    // Decodes encoded image data (true colour).
    virtual DRef<DImage> createImage(const uint8_t* data, int32_t length) = 0;
    // A copy turned by a sprite transform (0, 2, 3, 5 or 6).
    virtual DRef<DImage> createImage(DRef<DImage> image, int32_t transform) = 0;
    // A blank (white) mutable image.
    virtual DRef<DImage> createImage(int32_t width, int32_t height) = 0;
    virtual DRef<DImage> createImage(DRef<DInputStream> stream, int32_t transform, bool keepPalette) = 0;
    // A named resource: the current archive first, then a file.
    virtual DRef<DImage> createImage(DRef<DString> name, int32_t transform, bool keepPalette) = 0;
    // ARGB values with rows rowBytes bytes apart.
    virtual DRef<DImage> createRGBImage(
        DRef<DintArray> argb, int32_t width, int32_t height, int32_t rowBytes, bool processAlpha)
        = 0;
    virtual DRef<DImage> createRGBImage(DRef<DintArray> argb, int32_t width, int32_t height, bool processAlpha) = 0;
    // Every frame of an animated GIF (one image for other data).
    virtual DRef<DObjectArray> createImages(DRef<DInputStream> stream, int32_t transform) = 0;
    virtual DRef<DObjectArray> createImages(DRef<DString> name, int32_t transform) = 0;
};

// Installs factory (null removes it); images made earlier stay valid.
void setImageFactory(DRef<DImageFactory> factory);
// The installed factory, or null.
DRef<DImageFactory> getImageFactory();
