/*
 * Keeps an image as one raster surface plus a flag saying whether the colour key is skipped, and
 * builds such images blank, from ARGB arrays or as turned copies. The creation functions go
 * through createUnfilled, which throws when the pixels cannot be had, except createTransformed,
 * whose result may lack a surface; methods that need one therefore check for it. An indexed image
 * may also hold an RGB565 copy of itself for keyed draws. That copy is checked against the pixel
 * address and palette only, so code here that changes pixels must drop it.
 */
#include "basalt/src/razterizer/microedition/lcdui/DImageRaz.h"

#include <cstring>
#include <string>

#include "basalt/src/common/lang/DExceptionBase.h"
#include "basalt/src/graphics_common/microedition/lcdui/GraphicsModules.h"
#include "basalt/src/razterizer/microedition/lcdui/ArgbRegion.h"
#include "basalt/src/razterizer/microedition/lcdui/DGraphicsRaz.h"
#include "basalt/src/razterizer/microedition/lcdui/DPaletteRaz.h"
#include "basalt/src/raster/RasterBlit.h"
#include "basalt/src/raster/RasterShapes.h"

namespace {

constexpr const char* kModule = dmodule::DImageRaz;

// What a new graphics context's setColor(rgb) stores: the colour made opaque.
constexpr uint32_t opaque(uint32_t rgb)
{
    return rgb | 0xFF000000u;
}

void fillWhole(RasterSurface& surface, uint32_t colour)
{
    rasterFillRect(&surface, RasterRect {0, 0, surface.width(), surface.height()}, colour);
}

}  // namespace

// The RGB565 copy of an indexed image, with what it was made from: the
// pixels' address and the palette's RGB565 entries.
struct DImageRaz::Rgb565Copy {
    std::unique_ptr<RasterSurface> pixels;
    // Only compared, never read through: it tells whether the image still has the pixel buffer
    // that the copy was made from.
    const void* from = nullptr;
    uint16_t palette[kRasterPaletteIndices] = {};
};

// Constructor and destructor are defined here because the unique_ptr member needs the complete
// Rgb565Copy to delete it.
DImageRaz::DImageRaz() = default;

DImageRaz::~DImageRaz() = default;

// The result stays owned by the image. A pointer to the copy is good only until the copy is
// dropped or rebuilt, which a later call here, getGraphics() or clearToColourKey() may do, so
// callers should use it for the draw at hand and not store it.
const RasterSurface* DImageRaz::keyedSourceFor(int32_t targetFormat)
{
    RasterSurface* own = surface.get();
    if (targetFormat != kRasterRgb565 || !own || own->format() != kRasterIndex8 || drawnInto_)
        return own;
    RasterPalette* palette = own->buffer.palette;
    const auto* entries = palette && palette->colors && palette->count > 0
        ? static_cast<const uint16_t*>(palette->colorsFor(kRasterRgb565))
        : nullptr;
    if (!entries)
        return own;
    // The whole table is compared, not just the entries in use, so a change to any entry rebuilds
    // the copy. keyedDraws_ is not set back, so that rebuild happens on the very next draw rather
    // than after two more.
    if (rgb565_ && rgb565_->from == own->buffer.pixels
        && std::memcmp(rgb565_->palette, entries, sizeof rgb565_->palette) == 0)
        return rgb565_->pixels.get();
    // An image drawn once (a logo, a picture of one screen) keeps no copy.
    if (++keyedDraws_ < 2)
        return own;
    // The stale copy goes first; if the new one gets no pixels, the image is drawn from its own
    // surface and the next keyed draw tries again.
    rgb565_.reset();
    auto copy = std::make_unique<Rgb565Copy>();
    copy->pixels = std::make_unique<RasterSurface>(kRasterRgb565, own->width(), own->height());
    if (!copy->pixels->isDrawable())
        return own;
    rasterBlit(copy->pixels.get(), 0, 0, own, nullptr, kRasterTransformNone);
    copy->from = own->buffer.pixels;
    std::memcpy(copy->palette, entries, sizeof copy->palette);
    rgb565_ = std::move(copy);
    return rgb565_->pixels.get();
}

bool DImageRaz::instanceOf(const char* className) const
{
    return className != nullptr && std::string_view(className) == "DImageRaz";
}

// Null in gives null out, since dynamic_cast passes a null pointer through.
RasterSurface* DImageRaz::surfaceOf(DImage* image)
{
    auto* raz = dynamic_cast<DImageRaz*>(image);
    return raz ? raz->surface.get() : nullptr;
}

DRef<DGraphics> DImageRaz::getGraphics()
{
    // What the context draws is not followed into a copy of the pixels.
    drawnInto_ = true;
    rgb565_.reset();
    std::unique_ptr<RasterSurface> view;
    if (surface)
        view = RasterSurface::wrap(surface->buffer);
    // The view wraps the same pixels, so drawing shows in the image without a copy back. Without a
    // surface the context gets null and its draws do nothing.
    return DRef<DGraphics>(new DGraphicsRaz(std::move(view)));
}

int32_t DImageRaz::getHeight()
{
    if (!surface)
        throwException<DNullPointerException>(kModule, 203);
    return surface->height();
}

int32_t DImageRaz::getWidth()
{
    if (!surface)
        throwException<DNullPointerException>(kModule, 211);
    return surface->width();
}

bool DImageRaz::isMutable()
{
    return true;
}

void DImageRaz::getRGB(
    DRef<DintArray> array, int32_t offset, int32_t scanlength, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (x < 0)
        throwException<DIllegalArgumentException>(kModule, 1353);
    if (y < 0)
        throwException<DIllegalArgumentException>(kModule, 1355);
    // Added in 64 bits, since x + width could overflow int32_t and slip past the check. For an
    // image 25 wide, x 10 with width 20 gives 30 and throws. getWidth() also throws here when
    // there is no surface, so the blit below has one.
    if (int64_t(getWidth()) < int64_t(x) + width)
        throwException<DIllegalArgumentException>(kModule, 1357);
    if (int64_t(getHeight()) < int64_t(y) + height)
        throwException<DIllegalArgumentException>(kModule, 1359);
    RasterBuffer buffer;
    if (!describeArgbRegion(*array, offset, scanlength, width, height, buffer))
        throwException<DArrayIndexOutOfBoundsException>(kModule, 1361);
    if (!buffer.valid)
        return;
    RasterSurface view(buffer);
    // Placing the image at (-x, -y) brings its pixel (x, y) to the first array element of the
    // region. The blit is keyed, so pixels matching the key are not written and the array keeps
    // its earlier values there.
    rasterBlitKeyed(&view, -x, -y, surface.get(), COLOUR_KEY, nullptr, kRasterTransformNone, 0.0f);
}

void DImageRaz::clearToColourKey()
{
    if (!surface)
        return;
    transparent = 1;
    rgb565_.reset();
    // In ARGB the key is matched with its alpha byte 0; an opaque magenta
    // fill would be drawn instead of skipped.
    fillWhole(*surface, surface->format() == kRasterArgb8888 ? COLOUR_KEY : opaque(COLOUR_KEY));
}

bool DImageRaz::hasPalette()
{
    return surface && surface->buffer.palette != nullptr;
}

// Hands out a copy: changing it does not affect the image until it is given back through
// setPalette().
DRef<DPalette> DImageRaz::getPalette()
{
    if (!surface)
        throwException<DNullPointerException>(kModule, 228);
    if (!surface->buffer.palette)
        return DRef<DPalette>();
    DRef<DPaletteRaz> copy(new DPaletteRaz());
    copy->palette.copyFrom(*surface->buffer.palette);
    return copy;
}

bool DImageRaz::setPalette(DRef<DPalette> palette)
{
    if (!hasPalette())
        return false;
    // Copies the entries into the image's own palette. rgb565_ can stay, because keyedSourceFor()
    // compares palette entries and rebuilds the copy when they differ.
    surface->buffer.palette->copyFrom(*DPaletteRaz::rasterPaletteOf(palette));
    return true;
}

int32_t DImageRaz::getFrameDelay()
{
    return frameDelay;
}

DRef<DString> DImageRaz::getName()
{
    return name;
}

DRef<DImageRaz> DImageRaz::createUnfilled(int32_t width, int32_t height, int32_t format)
{
    DRef<DImageRaz> image(new DImageRaz());
    image->surface = std::make_unique<RasterSurface>(format, width, height);
    // A surface that could not get its pixels (too large, negative sizes) is no image.
    if (!image->surface->isDrawable())
        throwException<DNullPointerException>(kModule, 1001);
    std::string text = "(DImageRaz) Size: " + std::to_string(width) + "x" + std::to_string(height);
    image->name = DString::fromNarrow(text.c_str());
    return image;
}

DRef<DImageRaz> DImageRaz::create(int32_t width, int32_t height, int32_t format)
{
    DRef<DImageRaz> image = createUnfilled(width, height, format);
    fillWhole(*image->surface, opaque(0xFFFFFF));
    return image;
}

DRef<DImageRaz> DImageRaz::createMutable(int32_t width, int32_t height)
{
    return create(width, height, kRasterRgb565);
}

namespace {

// Shared body of both createRGBImage functions; the three line arguments are the debug lines each
// reports for its failures. rowBytes is 64-bit so that width * 4 cannot overflow, and must be a
// multiple of 4 because the array steps in whole values: 48 bytes means 12 values per row.
DRef<DImageRaz> fromArgb(DRef<DintArray>& argb, int32_t width, int32_t height, int64_t rowBytes, bool processAlpha,
    int lineNull, int lineSize, int lineLength)
{
    if (!argb)
        throwException<DNullPointerException>(kModule, lineNull);
    if (width < 1 || height < 1 || rowBytes % 4 != 0)
        throwException<DIllegalArgumentException>(kModule, lineSize);
    // The array must hold every row it names, not merely width x height values.
    RasterBuffer buffer;
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and let an empty
    // array pass.
    if (int64_t(argb->length) < int64_t(width) * height
        || !describeArgbRegion(*argb, 0, static_cast<int32_t>(rowBytes / 4), width, height, buffer))
        throwException<DArrayIndexOutOfBoundsException>(kModule, lineLength);

    DRef<DImageRaz> image = DImageRaz::create(width, height, processAlpha ? kRasterArgb8888 : kRasterRgb565);
    image->transparent = 0;
    RasterSurface source(buffer);
    rasterBlit(image->surface.get(), 0, 0, &source, nullptr, kRasterTransformNone);
    return image;
}

}  // namespace

DRef<DImageRaz> DImageRaz::createRGBImage(DRef<DintArray> argb, int32_t width, int32_t height, bool processAlpha)
{
    return fromArgb(argb, width, height, int64_t(width) * 4, processAlpha, 1023, 1026, 1029);
}

DRef<DImageRaz> DImageRaz::createRGBImage(
    DRef<DintArray> argb, int32_t width, int32_t height, int32_t rowBytes, bool processAlpha)
{
    return fromArgb(argb, width, height, rowBytes, processAlpha, 1070, 1073, 1076);
}

// The quarter turns 5 and 6 exchange the sides, so a 30x20 image gives a 20x30 copy. A source
// without a raster surface still gives an image, but its getWidth() and getHeight() throw.
DRef<DImageRaz> DImageRaz::createTransformed(DRef<DImage> image, int32_t transform)
{
    DImage& source = *image;
    int32_t rasterTransform;
    switch (transform) {
    case 0: rasterTransform = kRasterTransformNone; break;
    case 2: rasterTransform = kRasterMirror; break;
    case 3: rasterTransform = kRasterRotate180; break;
    case 5: rasterTransform = kRasterRotate90Cw; break;
    case 6: rasterTransform = kRasterRotate90Ccw; break;
    default: throwException<DIllegalArgumentException>(kModule, 980);
    }

    DRef<DImageRaz> copy(new DImageRaz());
    if (RasterSurface* pixels = surfaceOf(&source)) {
        copy->surface = rasterTransform == kRasterTransformNone ? rasterCopy(pixels)
                                                                : rasterCopyTransformed(pixels, rasterTransform);
    }
    if (auto* raz = dynamic_cast<DImageRaz*>(&source))
        copy->transparent = raz->transparent;
    copy->cutShort = source.cutShort;
    // Has no effect on a copy without a palette of its own, as setPalette() then just returns
    // false.
    if (source.hasPalette())
        copy->setPalette(source.getPalette());
    return copy;
}
