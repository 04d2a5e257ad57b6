/*
 * Turns requests for new images into DImageRaz objects: each creation method passes its arguments
 * on unchanged to one static DImageRaz function and returns the result as the base type. The
 * factory holds no state and catches nothing, so exceptions raised while decoding or checking
 * arguments reach the caller as they are. installRasterImageFactory puts an instance in place
 * through setImageFactory.
 */
#include "basalt/src/razterizer/microedition/lcdui/DImageFactoryRaz.h"

#include <string_view>

#include "basalt/src/razterizer/microedition/lcdui/DImageRaz.h"

// Matches this exact name only; a base class name or null answers false.
bool DImageFactoryRaz::instanceOf(const char* className) const
{
    return className != nullptr && std::string_view(className) == "DImageFactoryRaz";
}

// Takes the decoder that keeps no palette: a palette PNG given here comes back in RGB565 or ARGB,
// and hasPalette() on it is false.
DRef<DImage> DImageFactoryRaz::createImage(const uint8_t* data, int32_t length)
{
    return DImageRaz::decodeTrueColour(data, length);
}

DRef<DImage> DImageFactoryRaz::createImage(DRef<DImage> image, int32_t transform)
{
    return DImageRaz::createTransformed(image, transform);
}

DRef<DImage> DImageFactoryRaz::createImage(int32_t width, int32_t height)
{
    return DImageRaz::createMutable(width, height);
}

DRef<DImage> DImageFactoryRaz::createImage(DRef<DInputStream> stream, int32_t transform, bool keepPalette)
{
    return DImageRaz::createFromStream(stream, transform, keepPalette);
}

DRef<DImage> DImageFactoryRaz::createImage(DRef<DString> name, int32_t transform, bool keepPalette)
{
    return DImageRaz::createFromName(name, transform, keepPalette);
}

DRef<DImage> DImageFactoryRaz::createRGBImage(
    DRef<DintArray> argb, int32_t width, int32_t height, int32_t rowBytes, bool processAlpha)
{
    return DImageRaz::createRGBImage(argb, width, height, rowBytes, processAlpha);
}

DRef<DImage> DImageFactoryRaz::createRGBImage(DRef<DintArray> argb, int32_t width, int32_t height, bool processAlpha)
{
    return DImageRaz::createRGBImage(argb, width, height, processAlpha);
}

DRef<DObjectArray> DImageFactoryRaz::createImages(DRef<DInputStream> stream, int32_t transform)
{
    return DImageRaz::createFramesFromStream(stream, transform);
}

DRef<DObjectArray> DImageFactoryRaz::createImages(DRef<DString> name, int32_t transform)
{
    return DImageRaz::createFramesFromName(name, transform);
}

void installRasterImageFactory()
{
    setImageFactory(DRef<DImageFactory>(new DImageFactoryRaz()));
}
