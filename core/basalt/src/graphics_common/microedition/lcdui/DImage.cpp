/*
 * Routes image creation to whichever factory is installed at the moment of the call. Nothing is
 * cached here, so a newly installed factory serves the very next request.
 */
#include "basalt/src/graphics_common/microedition/lcdui/DImage.h"

#include <string_view>

#include "basalt/src/graphics_common/microedition/lcdui/DImageFactory.h"

bool DImage::instanceOf(const char* className) const
{
    // The null test must come first, because a string_view cannot be built from a null pointer.
    // Only the exact name matches.
    return className != nullptr && std::string_view(className) == "DImage";
}

// Each static creation function goes through the installed factory; the
// guarded access raises DNullPointerException when none is installed.

DRef<DImage> DImage::createImage(DRef<DString> name, int32_t transform, bool keepPalette)
{
    return getImageFactory()->createImage(name, transform, keepPalette);
}

DRef<DImage> DImage::createMutableImage(int32_t width, int32_t height)
{
    return getImageFactory()->createImage(width, height);
}

DRef<DImage> DImage::createTransformedImage(DRef<DImage> image, int32_t transform)
{
    return getImageFactory()->createImage(image, transform);
}

DRef<DImage> DImage::createRGBImage(DRef<DintArray> argb, int32_t width, int32_t height, bool processAlpha)
{
    return getImageFactory()->createRGBImage(argb, width, height, processAlpha);
}
